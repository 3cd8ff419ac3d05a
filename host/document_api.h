#pragma once
#include "http_types.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace host {

// The document files, one for each document path.
std::span<const std::string_view> documentFileNames();

// Whether a request of this method to this clean path has a body to read:
// a POST of a document, and a PATCH of the state.
bool acceptsBody(http::verb method, std::string_view path);

// Answers every request whose path lies below "/api/". `path` is the
// request's decoded, clean path without its query; `dataFolder` gives the
// documents' folder for each read or write.
Reply apiHandler(const Request& request, std::string_view path,
                 const std::function<std::filesystem::path()>& dataFolder);

}  // namespace host
