// The names of the host's own files in a backup folder and the keeping
// rule over them: pure functions, no disk.
#include "backup_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A slug turns each run of characters it does not keep into one hyphen, with none at either end: "
// A/B:C*?  " becomes "A-B-C". A name with nothing usable left falls back to "books", so the file
// name never has an empty business part.
TEST(BackupNames, OwnNamesReadBackAndOthersAreNotOwn) {
  EXPECT_EQ(host::businessSlug("রহিম স মিল"), "রহিম-স-মিল");
  EXPECT_EQ(host::businessSlug("  A/B:C*?  "), "A-B-C");
  EXPECT_EQ(host::businessSlug("..\\..\\x"), "x");
  EXPECT_EQ(host::businessSlug(""), "books");
  EXPECT_EQ(host::businessSlug("\xff\xfe"), "books");

  // The last field is the serial; 0 means none and adds nothing to the file name.
  const host::BackupName name{"রহিম-স-মিল", {2026, 12, 16, 10, 12, 5}, 0};
  const std::string file = host::backupFileName(name);
  EXPECT_EQ(file, "sawmill-backup-রহিম-স-মিল-2026-12-16-101205.json");
  const auto back = host::parseBackupFileName(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->business, name.business);
  EXPECT_EQ(back->time.second, 5);
  // The business may itself end in a hyphen and digits, so the date, time and serial have to be
  // told apart from the right: here "mill-2" is the business and the final 3 the serial.
  EXPECT_EQ(host::parseBackupFileName("sawmill-backup-mill-2-2026-12-16-101205-3.json")->serial, 3);
  EXPECT_EQ(host::parseBackupFileName("sawmill-backup-mill-2-2026-12-16-101205-3.json")->business, "mill-2");

  // The keeping rule removes files by these names, so a near miss must not pass as the host's own.
  // The list covers impossible dates (month 13, 30 February), an empty business, a doubled hyphen
  // or a space in it, a four-digit time, and the serials 0 and 100.
  for (const char* other : {
           "sawmill-backup-2026-12-16.json",  // the page's own download
           "sawmill-backup-mill-2026-12-16-101205.json.bak",
           "sawmill-backup-mill-2026-12-16-101205 (1).json",
           "Sawmill-backup-mill-2026-12-16-101205.json",
           "sawmill-backup-mill-2026-13-16-101205.json",
           "sawmill-backup-mill-2026-02-30-101205.json",
           "sawmill-backup--2026-12-16-101205.json",
           "sawmill-backup-mill--x-2026-12-16-101205.json",
           "sawmill-backup-mill 2-2026-12-16-101205.json",
           "sawmill-backup-mill-2026-12-16-101205-0.json",
           "sawmill-backup-mill-2026-12-16-101205-100.json",
           "sawmill-backup-mill-2026-12-16-1012.json",
       }) {
    EXPECT_FALSE(host::parseBackupFileName(other)) << other;
  }
}

// Makes one backup for each of `days` consecutive days, starting with `from` itself and all at its
// time of day, with file names built by the code under test.
std::vector<host::OwnBackup> dailyBackups(std::string business, host::platform::LocalTime from, int days) {
  std::vector<host::OwnBackup> out;
  auto t = from;
  for (int i = 0; i < days; ++i) {
    host::BackupName name{business, t, 0};
    out.push_back({host::backupFileName(name), name, 0});
    // Every fourth year as a leap year is enough for the years used here, 2023 to 2026.
    const int length = t.month == 2 ? ((t.year % 4 == 0) ? 29 : 28)
                                    : (t.month == 4 || t.month == 6 || t.month == 9 || t.month == 11) ? 30 : 31;
    if (++t.day > length) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  return out;
}

// The 807 days are 92 in 2024, 365 in 2025 and 350 in 2026 up to 16 December. The expected counts
// rest on that last day, so it is asserted before the rule runs.
TEST(BackupRetention, ThirtyDaysAndOnePerMonthForTwoYears) {
  // Daily from 2024-10-01 to 2026-12-16, and today's second backup.
  auto all = dailyBackups("mill", {2024, 10, 1, 10, 0, 0}, 807);
  ASSERT_EQ(all.back().name.time.day, 16);
  // This file string is not in the backup name format; the date stands in the name beside it. Both
  // of today's backups are to stay, as the daily window keeps every file and not one a day.
  all.push_back({"today-again", {"mill", {2026, 12, 16, 18, 0, 0}, 0}, 0});
  // Another mill's old backups in the same folder are judged on their own.
  auto other = dailyBackups("other", {2023, 1, 1, 9, 0, 0}, 3);
  all.insert(all.end(), other.begin(), other.end());
  const host::platform::LocalTime now{2026, 12, 16, 20, 0, 0};

  const auto gone = host::backupsToRemove(all, now, {});
  // The file strings are all different, so the size of this set is the number of files kept.
  std::set<std::string> kept;
  for (const auto& b : all)
    if (std::find(gone.begin(), gone.end(), b.file) == gone.end()) kept.insert(b.file.string());
  // 2026-11-17 .. today (31 files with today's second), the last of each
  // month 2025-01 .. 2026-10 (22), and the other mill's newest.
  EXPECT_EQ(kept.size(), 31u + 22u + 1u);
  // Today counts as the first of the 30 days: 16 in December and 14 in November, back to the 17th.
  // The 16th is outside and not the last of its month, so it goes.
  EXPECT_TRUE(kept.count("sawmill-backup-mill-2026-11-17-100000.json"));
  EXPECT_FALSE(kept.count("sawmill-backup-mill-2026-11-16-100000.json"));
  EXPECT_TRUE(kept.count("sawmill-backup-mill-2026-10-31-100000.json"));
  EXPECT_FALSE(kept.count("sawmill-backup-mill-2026-10-30-100000.json"));
  // The 24 months count December 2026 as the first, which makes January 2025 the last. November
  // and December 2026 lie in the daily window or have their newest file there, which leaves 22
  // months to add to the count.
  EXPECT_TRUE(kept.count("sawmill-backup-mill-2025-01-31-100000.json"));
  EXPECT_FALSE(kept.count("sawmill-backup-mill-2024-12-31-100000.json"));
  // All three of this mill's backups are older than both limits; only its newest stays, so a mill
  // no longer backed up keeps one.
  EXPECT_TRUE(kept.count("sawmill-backup-other-2023-01-03-090000.json"));
  EXPECT_FALSE(kept.count("sawmill-backup-other-2023-01-02-090000.json"));

  // The owner's own numbers: a week and no months.
  EXPECT_EQ(all.size() - host::backupsToRemove(all, now, {7, 0}).size(), 8u + 1u);
  // A clock set back: nothing dated after now goes, and the newest stays.
  const auto early = host::backupsToRemove(all, {2020, 1, 1, 0, 0, 0}, {});
  // The oldest backup in the list is from 2023, so with the clock at 2020 all of them are dated
  // after now.
  EXPECT_TRUE(early.empty());
}

// The flag adds "check-" to the name, which marks the test file of a folder check. Both forms have
// to be recognised, since leftovers are found by name alone.
TEST(BackupNames, TemporaryNamesAreTheHostsOwnOnly) {
  const std::string hex = "0123456789abcdef";
  EXPECT_EQ(host::temporaryBackupName(hex), ".sawmill-backup-0123456789abcdef.tmp");
  EXPECT_EQ(host::temporaryBackupName(hex, true), ".sawmill-backup-check-0123456789abcdef.tmp");
  EXPECT_TRUE(host::isTemporaryBackupName(host::temporaryBackupName(hex)));
  EXPECT_TRUE(host::isTemporaryBackupName(host::temporaryBackupName(hex, true)));
  // Each entry differs from a real temporary name in one respect: letter case, digit count, a
  // repeated "check-", something after the extension, no leading dot or another extension.
  for (const char* other : {
           ".sawmill-backup-0123456789ABCDEF.tmp",   // upper case: not the host's
           ".sawmill-backup-0123456789abcde.tmp",    // 15 digits
           ".sawmill-backup-0123456789abcdef0.tmp",  // 17 digits
           ".sawmill-backup-check-check-0123456789abcdef.tmp",
           ".sawmill-backup-0123456789abcdef.tmp.bak",
           "sawmill-backup-0123456789abcdef.tmp",
           ".sawmill-backup-0123456789abcdef.json",
       }) {
    EXPECT_FALSE(host::isTemporaryBackupName(other)) << other;
  }
}

}  // namespace
