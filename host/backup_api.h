#pragma once
// The backup requests, below "/api/backup". They pass the same checks as
// every other request (Host, Origin, Sec-Fetch-Site) before they get here.

#include "http_types.h"

#include <filesystem>
#include <string_view>

namespace host {

bool isBackupPath(std::string_view path);

// Whether a request of this method to this clean path has a body to read.
bool backupAcceptsBody(http::verb method, std::string_view path);

void backupReply(Reply& reply, const Request& request, std::string_view path,
                 const std::filesystem::path& dataFolder);

}  // namespace host
