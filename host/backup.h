#pragma once
// Backups that leave the PC. The host writes the books with their pictures
// inside (the same file the page's backup button downloads, so the page's
// restore reads it) to a folder the owner chose on another drive, a USB
// drive, a shared folder or a cloud-synced folder: once a day at the first
// quiet moment after a change, at once when asked, when the folder comes
// back after it was missing, and before a newer program installs itself
// over this one.
//
// A backup file is written under a temporary name, flushed, read back and
// compared with its hash, and only then renamed to its own name
// "sawmill-backup-<business>-YYYY-MM-DD-HHMMSS.json" (local time). Only
// files of exactly that pattern, regular files and no links, are ever
// removed from the folder, and only by the keeping rule; nothing the host
// did not name itself is touched.
//
// Where the backups go and what happened last is kept in the data folder's
// "backup.json", the host's own small file, replaced whole like the
// documents. It is no part of the books: a path on this PC must not travel
// to another PC inside a backup or a restore, changing it must not make a
// revision of the books (which would itself call for a backup), and the
// host needs it with no page open.

#include "platform/backup_places.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace host {

namespace fs = std::filesystem;

inline constexpr std::string_view kBackupSettingsFileName = "backup.json";

// Why a folder was refused or a backup failed, as the API names it.
enum class BackupReason {
  NoFolder,          // no folder chosen
  NotAbsolute,       // a path that does not start at a drive, a share or the root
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
  Failed,            // any other failure; the detail says which
};
std::string_view reasonCode(BackupReason reason);

struct BackupFault {
  BackupReason reason = BackupReason::Failed;
  std::string detail;  // the system's text, the path
};

// The file operations a backup makes in the chosen folder, one place for
// tests to make a disk fail at any step (read-only, full mid-write, a
// corrupted write, the folder pulled out).
class BackupDisk {
 public:
  virtual ~BackupDisk() = default;
  // A new file, never over an existing name (a link of that name fails
  // too), written and flushed. Written and flushed in pieces of
  // kBackupPiece with a rest after each as long as the piece took, so a
  // save's own flush on the same disk waits behind one piece at most, and
  // never behind the whole backup.
  virtual std::error_code create(const fs::path& file, std::string_view bytes);
  virtual std::error_code read(const fs::path& file, std::string& out);
  // Up to `length` bytes from `offset` (fewer at the end): a backup is
  // read back piece by piece.
  virtual std::error_code readPart(const fs::path& file, std::uint64_t offset, std::size_t length, std::string& out);
  // Never over an existing name.
  virtual std::error_code rename(const fs::path& from, const fs::path& to);
  virtual std::error_code remove(const fs::path& file);
  virtual std::error_code freeSpace(const fs::path& folder, std::uint64_t& bytes);
};
BackupDisk& systemDisk();

// The piece a backup is written, read back and hashed in, with a rest
// between pieces.
inline constexpr std::size_t kBackupPiece = 1024 * 1024;

// Paths longer than this are refused: with a backup's name added the file
// must still open in Explorer and older tools on another PC.
inline constexpr std::size_t kBackupFolderLimit = 200;

// Whether backups can go to `folder`: an absolute path, not too long,
// outside the data folder, an existing folder and no link, where a test
// file can be written, flushed, read back and removed.
std::optional<BackupFault> checkBackupFolder(const fs::path& folder, const fs::path& dataFolder,
                                             BackupDisk& disk = systemDisk());

// ---- names and the keeping rule -----------------------------------------------

// The business name as a part of a file name: letters and digits of any
// script, anything else one dash, at most 40 letters; "books" when empty.
std::string businessSlug(std::string_view businessName);

struct BackupName {
  std::string business;  // the slug
  platform::LocalTime time;
  int serial = 0;  // a second backup within the same second: "-1", "-2" ...
};
std::string backupFileName(const BackupName& name);
// The name's parts when it is exactly one of the host's own backup names.
std::optional<BackupName> parseBackupFileName(std::string_view fileName);

struct KeepRule {
  int days = 30;    // every backup of the last `days` calendar days
  int months = 24;  // and the newest one of each of the last `months` months
};

struct OwnBackup {
  fs::path file;
  BackupName name;
  std::uint64_t bytes = 0;
};
// The host's own backups directly in the folder: regular files (no links)
// of exactly its name pattern; oldest first.
std::vector<OwnBackup> listOwnBackups(const fs::path& folder);

// Which of the backups the rule lets go at local time `now`. Backups of each
// business are judged among themselves; the newest of each always stays,
// and so does any dated after now (a clock set back).
std::vector<fs::path> backupsToRemove(const std::vector<OwnBackup>& backups, const platform::LocalTime& now,
                                      const KeepRule& rule);

// ---- writing ---------------------------------------------------------------

// The file's contents: the state document with every picture it names put
// back inside as a JPEG data URL, so the file restores on any PC.
struct BackupContent {
  std::string bytes;
  std::string business;  // the business name, as the books hold it
  std::size_t pictures = 0;
  std::size_t missingPictures = 0;  // named but missing or damaged
};
std::variant<BackupContent, BackupFault> makeBackupContent(const fs::path& dataFolder, std::string_view stateText);

struct BackupWritten {
  fs::path file;
  std::string revision;  // the books' revision the file holds
  std::uint64_t bytes = 0;
  std::int64_t atMs = 0;
  std::size_t pictures = 0;
  std::size_t missingPictures = 0;
  std::vector<fs::path> removed;  // earlier backups the rule let go
};

// Writes one backup of the books in `dataFolder` to `folder` at `nowMs`,
// then applies the rule. A failure leaves the books and every earlier
// backup as they were, and no file of its own behind.
std::variant<BackupWritten, BackupFault> writeBackup(const fs::path& dataFolder, const fs::path& folder,
                                                     const KeepRule& rule, std::int64_t nowMs,
                                                     BackupDisk& disk = systemDisk());

// writeBackup on a thread of its own at background priority (CPU and
// disk), waited for: how the host writes every backup, so the saves that
// go on meanwhile come first.
std::variant<BackupWritten, BackupFault> writeBackupInBackground(const fs::path& dataFolder, const fs::path& folder,
                                                                 const KeepRule& rule, std::int64_t nowMs);

// ---- restore ---------------------------------------------------------------

struct BackupSummary {
  std::string business;
  std::string lastSale;  // the date of the latest sale, "" when none
  std::size_t sales = 0;
  std::size_t customers = 0;
  std::size_t pictures = 0;
};

// Checks a backup file whole (one JSON document holding the books) and
// says what it holds. Accepts every earlier form the page's backup made.
std::variant<BackupSummary, BackupFault> checkBackupText(std::string_view text);

// Restores a checked backup: its pictures are stored beside the books and
// named in them, then the books are replaced in one step (the replaced ones
// kept as an earlier version). Nothing is replaced unless the check passes.
std::variant<BackupSummary, BackupFault> restoreBackup(const fs::path& dataFolder, std::string_view text);

// The same for a backup file, read whole once; its text is let go as soon
// as it is parsed, so a large backup is not held twice.
std::variant<BackupSummary, BackupFault> checkBackupFile(const fs::path& file);
std::variant<BackupSummary, BackupFault> restoreBackupFile(const fs::path& dataFolder, const fs::path& file);

// ---- settings, status and the schedule ---------------------------------------

struct BackupSettings {
  std::string folder;  // UTF-8; "" while none is chosen
  KeepRule rule;
};

// backup.json as it is; defaults where it is missing or unreadable.
nlohmann::json readBackupFile(const fs::path& dataFolder);
BackupSettings settingsOf(const nlohmann::json& file);
// Applies `change` to backup.json under the host's lock and writes it whole.
std::optional<std::string> updateBackupFile(const fs::path& dataFolder,
                                            const std::function<void(nlohmann::json&)>& change);

// What the page shows: settings, the last good backup, the last failure,
// the folder's state and the warnings. `nowMs` for the age.
nlohmann::json backupStatus(const fs::path& dataFolder, std::int64_t nowMs);

// A UTF-8 path as the system's path.
fs::path pathFromUtf8(std::string_view text);

// A backup now, recorded in backup.json (the last good one, or the failure).
// Serialised with every other backup of this process.
std::variant<BackupWritten, BackupFault> backupNow(const fs::path& dataFolder);

// Called by every change and whole save of the books; costs two atomic
// stores, so a save never waits for it.
void noteBooksChanged();

// Starts the background that writes the daily backup at the first quiet
// moment after a change and when the folder comes back. The program calls
// it as it starts serving. SAWMILL_BACKUP_POLL_MS (how often it looks) and
// SAWMILL_BACKUP_QUIET_MS (how long without changes counts as quiet) are
// read where set.
void startBackups(std::function<fs::path()> dataFolder);

// Before a newer program replaces this one: the books are kept as an
// earlier version and, where a folder is chosen, backed up there; the
// outcome is noted for the page to show at its next start.
void keepBooksBeforeUpdate(const fs::path& dataFolder);

}  // namespace host
