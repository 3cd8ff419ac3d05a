#pragma once
// What the earlier versions of the state document need from the system:
// a second name for a file, a file's identity, and the local calendar day.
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

// A text that changes whenever the file at `p` is replaced or rewritten:
// the volume, the file's own number, its last write time and its size.
// nullopt when there is no file of that name.
std::optional<std::string> fileIdentity(const std::filesystem::path& p);

// The number of the local calendar day (days since 1970-01-01 in local
// time) on which the moment `unixMs` falls.
std::int64_t localDayNumber(std::int64_t unixMs);

}  // namespace host::platform
