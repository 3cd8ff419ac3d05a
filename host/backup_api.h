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

// Whether that request's body goes to a scratch file in the data folder
// rather than memory: a backup sent back for a restore, larger than any
// body held in memory once its pictures are inside.
bool backupSpoolsBody(http::verb method, std::string_view path);
// The scratch file's name there, before its unique ending; what a crash
// leaves of one is cleared as serving starts.
inline constexpr std::string_view kUploadScratchName = "backup-upload";

void backupReply(Reply& reply, const Request& request, std::string_view path,
                 const std::filesystem::path& dataFolder);

}  // namespace host
