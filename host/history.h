#pragma once
// Earlier versions of the state document. Each time the document is
// replaced, the file being replaced gets a second name in the folder
// "history" beside it (a hard link, so keeping it copies nothing), and the
// versions that the keeping rule no longer wants are removed.
//
// A version's file name is its id and ".json". The id is a sequence number
// of ten digits, a dash and the moment it was replaced in UTC, e.g.
// "0000000042-20261215T114412345Z". The sequence, not the time, orders the
// versions, so a clock set back never makes the newest version look old.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr std::string_view kHistoryFolderName = "history";
// The rule: the 20 most recent versions, and beyond them the newest version
// of each of the last 30 local calendar days (today included).
inline constexpr std::size_t kRecentVersions = 20;
inline constexpr std::int64_t kDailyVersionDays = 30;

struct KeptVersion {
  std::string id;
  std::uint64_t sequence = 0;
  std::int64_t replacedMs = 0;  // milliseconds since 1970-01-01 UTC
  std::uintmax_t size = 0;
  std::filesystem::path file;
};

// Where "now" and "which day" come from; tests set their own.
struct HistoryClock {
  std::function<std::int64_t()> nowMs;
  std::function<std::int64_t(std::int64_t)> dayOf;  // local day number of a moment
  static HistoryClock system();
};

std::filesystem::path historyFolder(const std::filesystem::path& dataFolder);

// The kept versions, newest first. Files whose names are not exactly a
// version's are not versions and are left out.
std::vector<KeptVersion> listVersions(const std::filesystem::path& dataFolder);

// The version whose id is exactly `id`, looked up in the listing.
std::optional<KeptVersion> findVersion(const std::filesystem::path& dataFolder, std::string_view id);

// For each version of `newestFirst`, whether the rule keeps it at the
// clock's now. The first (the newest) is always kept.
std::vector<bool> keptByRule(const std::vector<KeptVersion>& newestFirst, const HistoryClock& clock);

// Keeps the document file dataFolder/documentName, as it is now, as the
// newest version: a hard link, or a copy written aside and renamed into
// place where the file system has no links. Nothing is kept for a missing
// or empty file. Callers hold the document's write lock, so the document
// does not change meanwhile.
std::optional<KeptVersion> keepVersion(const std::filesystem::path& dataFolder,
                                       std::string_view documentName, const HistoryClock& clock);

// Removes one kept version (a save that failed after keeping it).
void dropVersion(const KeptVersion& version);

// Removes copies that a crash left half written in the history folder.
void removeStrayHistoryTemporaries(const std::filesystem::path& dataFolder);

// "2026-12-15T11:44:12.345Z"
std::string isoTime(std::int64_t unixMs);

}  // namespace host
