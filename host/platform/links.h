#pragma once
// Links and identities of files: a second name for a file (what the earlier
// versions of the state document are kept by), whether a path is itself a
// link (never followed into by a backup), a file's identity, and the local
// calendar day.
// Windows and POSIX versions live in links_win.cpp and links_posix.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace host::platform {

// Gives the file `existing` the second name `link` (a hard link), and makes
// the new name durable. Fails where the file system has no hard links; the
// caller then copies.
std::error_code linkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// Whether the path itself is a symbolic link, a junction or another
// reparse point (not whether one lies on its way).
bool isLink(const std::filesystem::path& p);

// A text that changes whenever the file at `p` is replaced or rewritten:
// the volume, the file's own number, its last write time and its size.
// nullopt when there is no file of that name.
std::optional<std::string> fileIdentity(const std::filesystem::path& p);

// The number of the local calendar day (days since 1970-01-01 in local
// time) on which the moment `unixMs` falls.
std::int64_t localDayNumber(std::int64_t unixMs);

}  // namespace host::platform
