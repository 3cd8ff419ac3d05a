/*
 * Turns backup failures into what a caller can report: a fixed code for a reason, or a reason with
 * readable text for a failed file operation.
 */
#include "backup_fault.h"

#include "platform/backup_places.h"

namespace host {

namespace fs = std::filesystem;

std::string_view reasonCode(BackupReason reason) {
  // Without a default case, a compiler can warn when a reason is added to the enum but given no
  // code here.
  switch (reason) {
    case BackupReason::NoFolder: return "no-folder";
    case BackupReason::NotAbsolute: return "not-absolute";
    case BackupReason::TooLong: return "too-long";
    case BackupReason::NotFound: return "not-found";
    case BackupReason::NotAFolder: return "not-a-folder";
    case BackupReason::Link: return "link";
    case BackupReason::InsideDataFolder: return "inside-data-folder";
    case BackupReason::ReadOnly: return "read-only";
    case BackupReason::AccessDenied: return "access-denied";
    case BackupReason::Full: return "full";
    case BackupReason::VerifyFailed: return "verify-failed";
    case BackupReason::BadName: return "bad-name";
    case BackupReason::NewerVersion: return "newer-version";
    case BackupReason::TooLarge: return "too-large";
    case BackupReason::NoBooks: return "no-books";
    case BackupReason::BooksUnreadable: return "books-unreadable";
    case BackupReason::NotABackup: return "not-a-backup";
    case BackupReason::Failed: return "failed";
  }
  // Reached only by a value that is none of the enumerators; it then reads as the general failure.
  return "failed";
}

BackupFault faultFrom(const std::error_code& ec, std::string_view operation, const fs::path& file) {
  BackupFault fault;
  // Four kinds of error keep a reason of their own. The others become Failed, so for those only
  // the detail text tells what happened.
  switch (platform::faultOf(ec)) {
    case platform::Fault::NotFound: fault.reason = BackupReason::NotFound; break;
    case platform::Fault::ReadOnly: fault.reason = BackupReason::ReadOnly; break;
    case platform::Fault::AccessDenied: fault.reason = BackupReason::AccessDenied; break;
    case platform::Fault::Full: fault.reason = BackupReason::Full; break;
    default: fault.reason = BackupReason::Failed; break;
  }
  fault.detail = std::string(operation) + " " + platform::utf8(file) + ": " + platform::errorText(ec);
  return fault;
}

}  // namespace host
