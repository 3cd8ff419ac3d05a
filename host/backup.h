#pragma once
// Backups that leave the PC, on their schedule: once a day at the first
// quiet moment after a change of the books, at once when asked, when the
// folder comes back after it was missing, and before a newer program
// installs itself over this one. How a backup is made and written is in
// backup_content.h and backup_folder.h.
//
// Where the backups go and what happened last is kept in the data folder's
// "backup.json", the host's own small file, replaced whole like the
// documents. It is no part of the books: a path on this PC must not travel
// to another PC inside a backup or a restore, changing it must not make a
// revision of the books (which would itself call for a backup), and the
// host needs it with no page open.

#include "backup_content.h"
#include "backup_fault.h"
#include "backup_folder.h"
#include "backup_names.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace host {

inline constexpr std::string_view kBackupSettingsFileName = "backup.json";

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

// The wall clock, in milliseconds since 1970 UTC.
std::int64_t nowMs();

// What the page shows: settings, the last good backup, the last failure,
// the folder's state and the warnings. `nowMs` for the age.
nlohmann::json backupStatus(const fs::path& dataFolder, std::int64_t nowMs);

// A backup now, recorded in backup.json (the last good one, or the failure).
// Serialised with every other backup of this process.
std::variant<BackupWritten, BackupFault> backupNow(const fs::path& dataFolder);

// Starts the background that writes the daily backup at the first quiet
// moment after a change and when the folder comes back. The program calls
// it as it starts serving. SAWMILL_BACKUP_POLL_MS (how often it looks) and
// SAWMILL_BACKUP_QUIET_MS (how long without changes counts as quiet) are
// read where set.
void startBackups(std::function<fs::path()> dataFolder);

// Removes what a backup cut short when the program last ran left in the
// chosen folder (this PC's temporary files); the schedule does it first.
void tidyBackupFolder(const fs::path& dataFolder);

// Before a newer program replaces this one: the books are kept as an
// earlier version and, where a folder is chosen, backed up there; the
// outcome is noted for the page to show at its next start.
void keepBooksBeforeUpdate(const fs::path& dataFolder);

}  // namespace host
