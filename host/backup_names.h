#pragma once
// The names of the host's own files in a backup folder and the rule that
// decides which backups stay: pure functions of names and dates, no disk.
//
// A backup is "sawmill-backup-<business>-YYYY-MM-DD-HHMMSS.json" (local
// time), with "-1", "-2" ... for a second one within the same second. A
// file on its way, or the test file of a folder check, is
// ".sawmill-backup-<16 hex digits>.tmp" (".sawmill-backup-check-…" for the
// check). Only files of exactly these patterns are ever removed.

#include "platform/backup_places.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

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

// A temporary file's name from its 16 random hex digits, or from the 16
// hex digits of the PC that writes it, a "-" and those.
std::string temporaryBackupName(std::string_view hex, bool folderCheck = false);
bool isTemporaryBackupName(std::string_view fileName);
// The writer's 16 hex digits of a temporary name that has them; "" for one
// without (written before they were, or no temporary name).
std::string_view temporaryBackupOwner(std::string_view fileName);
// Whether a temporary name is a folder check's test file.
bool isFolderCheckName(std::string_view fileName);

// What the owner may ask the keeping rule to keep, and what it keeps when
// nothing was asked. The page's fields take their bounds from the host.
struct KeepLimit {
  int fallback, low, high;
};
inline constexpr KeepLimit kKeepDaysLimit{30, 1, 3660};
inline constexpr KeepLimit kKeepMonthsLimit{24, 0, 1200};

struct KeepRule {
  int days = kKeepDaysLimit.fallback;      // every backup of the last `days` calendar days
  int months = kKeepMonthsLimit.fallback;  // and the newest one of each of the last `months` months
};

struct OwnBackup {
  std::filesystem::path file;
  BackupName name;
  std::uint64_t bytes = 0;
};

// Oldest first; two of the same second by their serial.
bool backupIsOlder(const BackupName& a, const BackupName& b);

// Which of the backups the rule lets go at local time `now`. Backups of each
// business are judged among themselves; the newest of each always stays,
// and so does any dated after now (a clock set back).
std::vector<std::filesystem::path> backupsToRemove(const std::vector<OwnBackup>& backups,
                                                   const platform::LocalTime& now, const KeepRule& rule);

}  // namespace host
