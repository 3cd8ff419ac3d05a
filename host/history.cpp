/*
 * Keeps replaced documents as files in the history folder, with the file names as the sole index:
 * no separate list is stored, and each lookup reads the folder again. A save calls keepVersion
 * before its new file is renamed into place, and dropVersion if that rename fails. The pruning
 * thread passes the listing through keptByRule and removes what the rule refuses. Formatting and
 * parsing of ids must stay exact inverses, because a name that does not survive the round trip is
 * not listed at all.
 */
#include "history.h"

#include "calendar.h"
#include "document_store.h"
#include "platform/links.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSequenceDigits = 10;
constexpr std::string_view kVersionSuffix = ".json";
// A copy being written, where the file system has no hard links.
constexpr std::string_view kCopyInfix = ".json.tmp-";

// Zero padding gives the fields fixed widths, which parseVersionName relies on to find them by
// position.
std::string versionId(std::uint64_t sequence, std::int64_t ms) {
  const CivilTime c = civilFromMs(ms);
  char text[64];
  std::snprintf(text, sizeof text, "%010llu-%04lld%02u%02uT%02u%02u%02u%03uZ",
                static_cast<unsigned long long>(sequence), static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second, c.milli);
  return text;
}

// Reads `count` digits at `at`; nullopt unless they are all digits.
std::optional<std::uint64_t> digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return std::nullopt;
  // Callers ask for at most ten digits, so the value cannot overflow 64 bits.
  std::uint64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return value;
}

// Parses a file name of exactly the version form; anything else is no version.
std::optional<KeptVersion> parseVersionName(std::string_view name) {
  // 0000000042-20261215T114412345Z.json
  constexpr std::size_t kIdLength = kSequenceDigits + 1 + 8 + 1 + 9 + 1;
  // An id has 10 + 1 + 8 + 1 + 9 + 1 = 30 characters, so a version's name has 35. The length is
  // tested first, so both substr calls stay within the name; a half-written copy with its longer
  // ending is refused here.
  if (name.size() != kIdLength + kVersionSuffix.size() || name.substr(kIdLength) != kVersionSuffix)
    return std::nullopt;
  const std::string_view id = name.substr(0, kIdLength);
  const auto sequence = digits(id, 0, kSequenceDigits);
  // The date starts at 11, the T stands at 19, the time starts at 20 and the Z stands at 29.
  const std::size_t t = kSequenceDigits + 1;
  const auto year = digits(id, t, 4), month = digits(id, t + 4, 2), day = digits(id, t + 6, 2);
  const auto hour = digits(id, t + 9, 2), minute = digits(id, t + 11, 2), second = digits(id, t + 13, 2),
             milli = digits(id, t + 15, 3);
  if (!sequence || id[kSequenceDigits] != '-' || !year || !month || !day || id[t + 8] != 'T' || !hour ||
      !minute || !second || !milli || id[t + 18] != 'Z')
    return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  KeptVersion v;
  v.id = std::string(id);
  v.sequence = *sequence;
  // For 20261215T114412345Z this is the day's number times 86400000, plus 42252345 for
  // 11:44:12.345.
  v.replacedMs = dayNumber(static_cast<std::int64_t>(*year), static_cast<unsigned>(*month),
                               static_cast<unsigned>(*day)) *
                     86400000 +
                 static_cast<std::int64_t>(*hour * 3600000 + *minute * 60000 + *second * 1000 + *milli);
  // The text must be the one this id would be written as (no 31 February).
  if (versionId(v.sequence, v.replacedMs) != v.id) return std::nullopt;
  return v;
}

}  // namespace

// Ids are written in UTC while the daily rule counts local days, so a version's day under the rule
// can differ from the date in its name.
HistoryClock HistoryClock::system() {
  return {[] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
          platform::localDayNumber};
}

fs::path historyFolder(const fs::path& dataFolder) { return dataFolder / fs::path(kHistoryFolderName); }

std::vector<KeptVersion> listVersions(const fs::path& dataFolder) {
  std::vector<KeptVersion> versions;
  std::error_code ec;
  fs::directory_iterator it(historyFolder(dataFolder), ec);
  // A history folder that does not exist sets ec at once and gives an empty list; an error on the
  // way ends the listing with what was found so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    auto version = parseVersionName(platform::utf8(it->path().filename()));
    if (!version) continue;
    // Pruning removes files without holding the write lock, so one may vanish between being listed
    // and being measured; it is then left out.
    version->size = it->file_size(ignored);
    if (ignored) continue;
    version->file = it->path();
    versions.push_back(std::move(*version));
  }
  std::sort(versions.begin(), versions.end(),
            [](const KeptVersion& a, const KeptVersion& b) { return a.sequence > b.sequence; });
  return versions;
}

std::optional<KeptVersion> findVersion(const fs::path& dataFolder, std::string_view id) {
  for (auto& version : listVersions(dataFolder))
    if (version.id == id) return std::move(version);
  return std::nullopt;
}

std::vector<bool> keptByRule(const std::vector<KeptVersion>& newestFirst, const HistoryClock& clock) {
  const std::int64_t today = clock.dayOf(clock.nowMs());
  std::set<std::int64_t> daysSeen;
  std::vector<bool> kept;
  kept.reserve(newestFirst.size());
  for (std::size_t i = 0; i < newestFirst.size(); ++i) {
    const std::int64_t day = clock.dayOf(newestFirst[i].replacedMs);
    // Every version claims its day, including the 20 most recent. With 25 versions from today, the
    // first claims today, so the last five are not kept as a daily version.
    const bool newestOfItsDay = daysSeen.insert(day).second;
    // A day after today (the clock was set back) is not one of the last days.
    const bool recentDay = day <= today && day > today - kDailyVersionDays;
    // With today as day 100, days 71 to 100 count as recent.
    kept.push_back(i < kRecentVersions || (newestOfItsDay && recentDay));
  }
  return kept;
}

std::optional<KeptVersion> keepVersion(const fs::path& dataFolder, std::string_view documentName,
                                       const HistoryClock& clock) {
  const fs::path document = dataFolder / fs::path(documentName);
  std::error_code ec;
  // On failure file_size returns the largest value, not 0, so ec has to be tested after it.
  if (!fs::is_regular_file(document, ec) || fs::file_size(document, ec) == 0 || ec) return std::nullopt;
  const fs::path folder = historyFolder(dataFolder);
  if (platform::createFolders(folder)) return std::nullopt;
  const auto existing = listVersions(dataFolder);
  // The listing is sorted, so its front holds the highest number. The rule keeps the newest
  // version, so pruning never makes the numbering start again.
  const std::uint64_t sequence = existing.empty() ? 1 : existing.front().sequence + 1;
  const std::int64_t now = clock.nowMs();
  const std::string id = versionId(sequence, now);
  const fs::path file = folder / fs::path(id + std::string(kVersionSuffix));
  // A link shares the document's bytes. It stays an earlier version because a save renames a new
  // file over the document's name; writing into the document in place would change this version
  // too.
  if (platform::linkFile(document, file)) {
    // No hard links here (a FAT drive, some network shares): a copy, made
    // whole aside and renamed into place like any document.
    std::string bytes;
    if (platform::readWholeFile(document, bytes) || bytes.empty()) return std::nullopt;
    if (replaceDocument(folder, id + std::string(kVersionSuffix), bytes)) return std::nullopt;
  }
  KeptVersion version;
  version.id = id;
  version.sequence = sequence;
  version.replacedMs = now;
  version.size = fs::file_size(file, ec);
  version.file = file;
  return version;
}

// For a linked version this takes away one name, and the document keeps its bytes under its own. A
// failed removal is not reported, and the version then stays listed.
void dropVersion(const KeptVersion& version) {
  std::error_code ignored;
  platform::removeFile(version.file, ignored);
}

// Must not run while keepVersion is writing a copy, since that copy's temporary file matches as
// well. Finished versions end in ".json" and do not contain the infix.
void removeStrayHistoryTemporaries(const fs::path& dataFolder) {
  std::error_code ec;
  fs::directory_iterator it(historyFolder(dataFolder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    const std::string name = platform::utf8(it->path().filename());
    if (name.find(kCopyInfix) != std::string::npos && it->is_regular_file(ignored))
      platform::removeFile(it->path(), ignored);
  }
}

std::string isoTime(std::int64_t unixMs) {
  const CivilTime c = civilFromMs(unixMs);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(c.year),
                c.month, c.day, c.hour, c.minute, c.second, c.milli);
  return text;
}

}  // namespace host
