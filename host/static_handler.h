#pragma once
#include "assets.h"
#include "http_types.h"

#include <optional>
#include <string_view>

namespace host {

// The embedded site file of exactly this name, if there is one.
std::optional<Asset> findAsset(std::string_view name);

// Answers a request for the site: "/" with "app.html" (no redirect), other
// paths with the file of that name, typed by extension, "no-cache", HEAD and
// single byte ranges. `path` is the decoded, clean path.
Reply staticHandler(const Request& request, std::string_view path);

// Answers the request's Range header over a file's bytes: marks the reply
// as one that takes ranges and gives the part to send (206 with its
// Content-Range for one range), or nullopt after making the reply a 416.
std::optional<std::string_view> selectRange(Reply& reply, const Request& request,
                                            std::string_view bytes);

}  // namespace host
