/*
 * Builds the host's backup file names, reads them back strictly and picks the backups the keeping
 * rule lets go. A business name becomes a slug, and slug, local time and serial become a file
 * name. Parsing accepts a name only if its parts could have come from that same path, so it runs
 * the slug function again on the business part. The keeping rule then works on parsed names alone,
 * group by group. Nothing here holds state or touches the disk, but the writing and reading halves
 * share the prefixes and the fixed width of the time, and must change together.
 */
#include "backup_names.h"

#include "calendar.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <map>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNamePrefix = "sawmill-backup-";
constexpr std::string_view kNameSuffix = ".json";
constexpr std::string_view kTemporaryPrefix = ".sawmill-backup-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kCheckTag = "check-";

// Seconds since 1970 of the local time as written, with no time zone applied: good for putting
// names in order, not for measuring real time across a clock change.
std::int64_t secondsKey(const platform::LocalTime& t) {
  return dayNumber(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

// The code point at `i` and its length; 0 length for a byte that starts no
// valid sequence.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the text counts as invalid, which keeps the loop below
  // inside the view.
  if (length == 0 || i + length > s.size()) {
    length = 0;
    return 0;
  }
  // The lead byte gives its low bits and each following byte six more: C3 A9 gives 3, then 3 * 64
  // + 0x29 = 0xE9.
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char cont = static_cast<unsigned char>(s[i + k]);
    if ((cont >> 6) != 0x2) {
      length = 0;
      return 0;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  return c;
}

}  // namespace

// A run of unwanted characters only sets a flag, and the dash is written before the next kept
// letter, so a slug has no leading, trailing or double dash: "Smith & Sons" becomes "Smith-Sons".
// The limit of 40 counts code points, not bytes or dashes. A slug put through again comes out
// unchanged, which parseBackupFileName relies on.
std::string businessSlug(std::string_view name) {
  std::string out;
  std::size_t letters = 0;
  bool dash = false;
  for (std::size_t i = 0; i < name.size() && letters < 40;) {
    std::size_t length = 0;
    const char32_t c = codePointAt(name, i, length);
    bool keep = false;
    // Among ASCII only letters and digits stay, so slashes, dots and colons can't reach the file
    // name.
    if (length == 1) keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Every letter of other scripts is fine in a file name; spaces,
    // joiners that show as nothing and the byte-order mark are not.
    else if (length > 1)
      keep = c >= 0xA0 && c != 0xA0 && !(c >= 0x2000 && c <= 0x200B) && c != 0x2028 && c != 0x2029 &&
             c != 0x202F && c != 0x205F && c != 0x3000 && c != 0xFEFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (keep) {
      if (dash && !out.empty()) out.push_back('-');
      dash = false;
      out.append(name.substr(i, length));
      ++letters;
    } else {
      dash = true;
    }
    // A byte that starts no valid sequence is stepped over alone and acts as a separator; without
    // the 1 the loop would never end.
    i += length == 0 ? 1 : length;
  }
  return out.empty() ? std::string("books") : out;
}

std::string backupFileName(const BackupName& name) {
  char time[32];
  // Zero padding makes a four-digit year's time exactly 17 characters, such as 2024-03-05-140709;
  // the parser counts back from the end by that width.
  std::snprintf(time, sizeof time, "%04d-%02d-%02d-%02d%02d%02d", name.time.year, name.time.month, name.time.day,
                name.time.hour, name.time.minute, name.time.second);
  std::string out = std::string(kNamePrefix) + name.business + "-" + time;
  if (name.serial > 0) out += "-" + std::to_string(name.serial);
  return out + std::string(kNameSuffix);
}

std::optional<BackupName> parseBackupFileName(std::string_view fileName) {
  // Leaves at least one character between prefix and suffix, and keeps the unsigned subtraction
  // below from wrapping.
  if (fileName.size() <= kNamePrefix.size() + kNameSuffix.size()) return std::nullopt;
  if (fileName.substr(0, kNamePrefix.size()) != kNamePrefix ||
      fileName.substr(fileName.size() - kNameSuffix.size()) != kNameSuffix)
    return std::nullopt;
  std::string_view core = fileName.substr(kNamePrefix.size(), fileName.size() - kNamePrefix.size() - kNameSuffix.size());
  const auto digits = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto value = [](std::string_view t) {
    // Called only on text that passed the digits test, four digits at most, so it can't overflow.
    int v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
  };
  // "YYYY-MM-DD-HHMMSS" at the end of `t`, after a dash and a business.
  const auto parse = [&](std::string_view t, int serial) -> std::optional<BackupName> {
    // 19 is one letter of business, a dash and the 17 characters of time. The business may hold
    // dashes itself, so the time is found from the end.
    if (t.size() < 19 || t[t.size() - 18] != '-') return std::nullopt;
    const std::string_view time = t.substr(t.size() - 17);
    if (time[4] != '-' || time[7] != '-' || time[10] != '-') return std::nullopt;
    const std::string_view parts[] = {time.substr(0, 4), time.substr(5, 2), time.substr(8, 2),
                                      time.substr(11, 2), time.substr(13, 2), time.substr(15, 2)};
    for (auto part : parts)
      if (!digits(part)) return std::nullopt;
    BackupName name;
    name.time = {value(parts[0]), value(parts[1]), value(parts[2]), value(parts[3]), value(parts[4]), value(parts[5])};
    name.serial = serial;
    const auto& tm = name.time;
    // The month is tested before daysInMonth, which uses it as an array index.
    if (tm.year < 1970 || tm.month < 1 || tm.month > 12 || tm.day < 1 || tm.day > daysInMonth(tm.year, static_cast<unsigned>(tm.month)) ||
        tm.hour > 23 || tm.minute > 59 || tm.second > 59)
      return std::nullopt;
    name.business = std::string(t.substr(0, t.size() - 18));
    // Exactly what the host would have made of some business name.
    if (businessSlug(name.business) != name.business) return std::nullopt;
    return name;
  };
  // The name is first read without a serial. With one, as in "A-2024-03-05-140709-1", the dashes
  // of the time sit in the wrong places and this fails, so the last part is split off and the rest
  // parsed again.
  if (auto name = parse(core, 0)) return name;
  const auto dash = core.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view serial = core.substr(dash + 1);
  // Serials run from 1 to 99 without a leading zero; serial 0 is never written into a name.
  if (!digits(serial) || serial.size() > 2 || serial[0] == '0') return std::nullopt;
  return parse(core.substr(0, dash), value(serial));
}

std::string temporaryBackupName(std::string_view hex, bool folderCheck) {
  return std::string(kTemporaryPrefix) + (folderCheck ? std::string(kCheckTag) : std::string()) + std::string(hex) +
         std::string(kTemporarySuffix);
}

namespace {

bool isHex16(std::string_view s) {
  return s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The hex part of a temporary name ("<random>" or "<owner>-<random>"), or
// nullopt for any other name.
std::optional<std::string_view> temporaryMiddle(std::string_view name) {
  // The shortest valid name has 16 hex digits in the middle, so the cuts below stay within the
  // text.
  if (name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() + 16) return std::nullopt;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return std::nullopt;
  if (name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) return std::nullopt;
  std::string_view middle = name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // "check-" holds letters that are no hex digits, so it can't be mistaken for the start of the
  // hex part.
  if (middle.substr(0, kCheckTag.size()) == kCheckTag) middle.remove_prefix(kCheckTag.size());
  if (isHex16(middle)) return middle;
  // 33 is the owner's 16 digits, a dash and 16 random digits. The view returned points into `name`
  // and lives no longer than its text.
  if (middle.size() == 33 && middle[16] == '-' && isHex16(middle.substr(0, 16)) && isHex16(middle.substr(17)))
    return middle;
  return std::nullopt;
}

}  // namespace

bool isTemporaryBackupName(std::string_view name) { return temporaryMiddle(name).has_value(); }

bool isFolderCheckName(std::string_view name) {
  return isTemporaryBackupName(name) && name.substr(kTemporaryPrefix.size(), kCheckTag.size()) == kCheckTag;
}

std::string_view temporaryBackupOwner(std::string_view name) {
  const auto middle = temporaryMiddle(name);
  return middle && middle->size() == 33 ? middle->substr(0, 16) : std::string_view();
}

bool backupIsOlder(const BackupName& a, const BackupName& b) {
  const auto ka = secondsKey(a.time), kb = secondsKey(b.time);
  return ka != kb ? ka < kb : a.serial < b.serial;
}

// The input may come in any order. A backup goes only if it is not the newest of its business, not
// dated after now, outside the last days and not the one kept for its month.
std::vector<fs::path> backupsToRemove(const std::vector<OwnBackup>& backups, const platform::LocalTime& now,
                                      const KeepRule& rule) {
  std::map<std::string, std::vector<const OwnBackup*>> byBusiness;
  for (const auto& b : backups) byBusiness[b.name.business].push_back(&b);
  const std::int64_t today = dayNumber(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  // Months are counted through from year 0, so January 2024 (24288) follows December 2023 (24287)
  // and the rule can subtract across years.
  const std::int64_t thisMonth = now.year * 12LL + now.month - 1;
  const std::int64_t nowKey = secondsKey(now);
  std::vector<fs::path> out;
  for (auto& [business, list] : byBusiness) {
    std::sort(list.begin(), list.end(),
              [](const OwnBackup* a, const OwnBackup* b) { return backupIsOlder(a->name, b->name); });
    // The list runs oldest to newest, so the last index written for a month is its newest backup.
    // The sort must come first.
    std::map<std::int64_t, std::size_t> newestOfMonth;
    for (std::size_t i = 0; i < list.size(); ++i)
      newestOfMonth[list[i]->name.time.year * 12LL + list[i]->name.time.month - 1] = i;
    // Stops before the last entry, which keeps the newest backup of each business however old it
    // is.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      const auto& t = list[i]->name.time;
      const std::int64_t day = dayNumber(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
      const std::int64_t month = t.year * 12LL + t.month - 1;
      const bool future = secondsKey(t) > nowKey;
      // Today counts as one of the days: on 31 March with 30 days, 2 to 31 March stay. Months work
      // likewise, this month being the first; with 0 months no past or current month keeps one.
      const bool recent = day > today - rule.days;
      const bool monthly = month > thisMonth - rule.months && newestOfMonth[month] == i;
      if (!future && !recent && !monthly) out.push_back(list[i]->file);
    }
  }
  return out;
}

}  // namespace host
