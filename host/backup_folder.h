#pragma once
// Writing backups to a folder the owner chose on another drive, a USB
// drive, a shared folder or a cloud-synced folder, through one disk seam.
//
// A backup file is written under a temporary name, flushed, read back and
// compared with its hash, and only then renamed to its own name (see
// backup_names.h). Only the host's own names, regular files and no links,
// are ever removed from the folder, and only by the keeping rule; nothing
// the host did not name itself is touched.

#include "backup_fault.h"
#include "backup_names.h"
#include "backup_pacer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace host {

namespace fs = std::filesystem;

// The file operations a backup makes in the chosen folder, one place for
// tests to make a disk fail at any step (read-only, full mid-write, a
// corrupted write, the folder pulled out). The system's own goes through
// the file layer, whose every step a power-cut test can observe.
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

// Paths longer than this are refused: with a backup's name added the file
// must still open in Explorer and older tools on another PC.
inline constexpr std::size_t kBackupFolderLimit = 200;

// A folder with less free space than this is full for backups.
inline constexpr std::uint64_t kBackupFreeFloor = 1024 * 1024;

// The 16 hex digits that tell this PC's temporary files in a backup folder
// from another's (a folder shared by several PCs): from the data folder's
// full path and the computer's name.
std::string backupWriterTag(const fs::path& dataFolder);

// Removes what backups cut short left in `folder`: this PC's temporary
// files whatever their age, another's (or one from before the tag) once a
// day old. Before each backup, and as the program starts.
void removeLeftTemporaries(const fs::path& folder, const fs::path& dataFolder, BackupDisk& disk = systemDisk());

// A UTF-8 path as the system's path.
fs::path pathFromUtf8(std::string_view text);

// Why a path given as text can name no file, judged before anything
// touches the disk: text that is no UTF-8, a NUL byte or another control
// character (which the system would cut the path at, or refuse), and on
// Windows the characters no file name may hold and the device namespaces
// ("\\?\", "\\.\"). nullopt when the text may be a path.
std::optional<BackupFault> unusablePathText(std::string_view text);

// The folder without a trailing separator, so a link is judged as itself.
fs::path withoutTrailingSeparator(const fs::path& folder);

// Whether backups can go to `folder`: an absolute path, not too long,
// outside the data folder, an existing folder and no link, where a test
// file can be written, flushed, read back and removed.
std::optional<BackupFault> checkBackupFolder(const fs::path& folder, const fs::path& dataFolder,
                                             BackupDisk& disk = systemDisk());

// The host's own backups directly in the folder: regular files (no links)
// of exactly its name pattern; oldest first.
std::vector<OwnBackup> listOwnBackups(const fs::path& folder);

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

}  // namespace host
