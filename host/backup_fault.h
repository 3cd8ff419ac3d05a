#pragma once
// Why a backup folder was refused or a backup, a check or a restore
// failed: one reason the API names by its code, and the system's text.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

enum class BackupReason {
  NoFolder,          // no folder chosen
  NotAbsolute,       // a path that does not start at a drive, a share or the root
  NewerVersion,      // books written by a newer program than this one
  BadName,           // a path holding what no file name can (a NUL byte, say)
  TooLong,           // longer than kBackupFolderLimit
  NotFound,          // no such folder, or its drive is gone
  NotAFolder,        // a file of that name
  Link,              // the folder itself is a link or junction
  InsideDataFolder,  // within the data folder: no copy off this disk
  ReadOnly,
  AccessDenied,
  Full,
  VerifyFailed,      // the file read back differs from what was written
  NoBooks,           // there are no books to back up yet
  BooksUnreadable,
  NotABackup,        // a restore: the file is no backup of the books
  TooLarge,          // a restore: books larger than a whole save takes, or than memory holds
  Failed,            // any other failure; the detail says which
};
std::string_view reasonCode(BackupReason reason);

struct BackupFault {
  BackupReason reason = BackupReason::Failed;
  std::string detail;  // the system's text, the path
};

inline BackupFault fault(BackupReason reason, std::string detail) { return {reason, std::move(detail)}; }

// A failed file operation as the owner would name it: "<operation> <file>:
// <the system's text>", its reason from what the error means.
BackupFault faultFrom(const std::error_code& ec, std::string_view operation, const std::filesystem::path& file);

}  // namespace host
