/*
 * Writes the books as one self-contained JSON file into a folder the user chose, thins out older
 * backups, restores from such a file and runs the daily schedule. A backup goes from snapshot to
 * makeBackupContent, which puts the stored pictures inside the document, then to a temporary file
 * that is read back, renamed and followed by pruning. Restoring goes the other way: parseBackup
 * checks the text, the pictures are stored as files, and the books are replaced last. The settings
 * file, guarded by fileMutex, carries the chosen folder and the outcome of the last run between
 * backupNow, backupStatus and the schedule. backupNow holds runMutex for its whole run, so its
 * runs follow one another.
 */
#include "backup.h"

#include "document_store.h"
#include "history.h"
#include "history_pruning.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"
#include "platform/links.h"
#include "platform/platform.h"
#include "sha256.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace host {

namespace {

using ojson = nlohmann::ordered_json;

// backupFileName and parseBackupFileName share this prefix and the suffix below. With either
// changed, backups already on disk would no longer be recognised, and so neither listed nor
// pruned.
constexpr std::string_view kNamePrefix = "sawmill-backup-";
constexpr std::string_view kNameSuffix = ".json";
// The host's own temporary files in the backup folder: a backup on its way
// and the test file of a folder check.
constexpr std::string_view kTemporaryPrefix = ".sawmill-backup-";
// Together with the leading dot of the prefix this keeps a half-written file from passing
// parseBackupFileName as a finished backup.
constexpr std::string_view kTemporarySuffix = ".tmp";
// makeBackupContent writes this prefix and restoreParsed looks for exactly the same text, so the
// two directions have to change together.
constexpr std::string_view kJpegDataUrl = "data:image/jpeg;base64,";
// Also the spare room asked for beyond a backup's own size.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Wall-clock time, because the values are stored in the settings file and compared again after a
// restart, which a steady clock does not allow.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives 16 lower-case hex digits, zero-padded, the very shape isTemporaryName accepts. The
// generator is shared between threads, hence the lock.
std::string randomHex() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}() ^
                                   static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::lock_guard<std::mutex> lock(mutex);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// Decides what removeStaleTemporaries may delete, so the whole name has to match: prefix (16
// characters), 16 hex digits and suffix (4), 36 in all, or 42 with "check-" in between.
bool isTemporaryName(std::string_view name) {
  // Comes first because the subtractions below would wrap around for a shorter name.
  if (name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() + 16) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  if (name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  std::string_view middle = name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // No clash with a plain random name is possible: "h", "k" and "-" are not hex digits.
  if (middle.substr(0, 6) == "check-") middle.remove_prefix(6);
  return middle.size() == 16 &&
         std::all_of(middle.begin(), middle.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Turns a system error into a reason code plus a detail line of the form "write <path>: <error
// text>". Kinds of error without a reason of their own become Failed.
BackupFault faultFrom(const std::error_code& ec, std::string_view operation, const fs::path& file) {
  BackupFault fault;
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

BackupFault fault(BackupReason reason, std::string detail) { return {reason, std::move(detail)}; }

// The folder without a trailing separator, so a link is judged as itself.
fs::path withoutTrailingSeparator(const fs::path& folder) {
  // A path such as "E:\backups\" has an empty file name after normalising, and parent_path drops
  // just the separator. A bare root such as "E:\" has no relative part and stays as it is.
  fs::path p = folder.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// Keeps a backup's disk and CPU work in short steps with a rest after each
// as long as the step took (a few milliseconds at most): the backup takes
// at most about half of what a save needs (the disk's queue, a core, and
// the process's share of the cores, which a background thread's low
// priority does not protect across processes), so a save that comes
// meanwhile waits for one step, never for a run of them.
class Pacer {
 public:
  // Sleeps as long as the work since the last rest took, within the two limits: 5 ms of work gives
  // 5 ms of rest, 0.1 ms gives 0.5 ms, and 80 ms gives 20 ms.
  void rest() {
    const auto worked = std::chrono::steady_clock::now() - since_;
    std::this_thread::sleep_for(std::clamp<std::chrono::steady_clock::duration>(worked, kShortest, kLongest));
    // Measured anew after the sleep; otherwise the rest itself would count as work in the next
    // round.
    since_ = std::chrono::steady_clock::now();
  }

 private:
  static constexpr std::chrono::steady_clock::duration kShortest = std::chrono::microseconds(500);
  static constexpr std::chrono::steady_clock::duration kLongest = std::chrono::milliseconds(20);
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// The digest of bytes in memory, a piece at a time with rests between.
Sha256Digest pacedSha256(std::string_view bytes) {
  // Hashing in pieces gives the same digest as hashing at once. The rest falls between pieces, so
  // input of one piece or less does not sleep.
  Pacer pacer;
  Sha256 hash;
  for (std::size_t at = 0; at < bytes.size(); at += kBackupPiece) {
    if (at > 0) pacer.rest();
    hash.update(bytes.substr(at, kBackupPiece));
  }
  return hash.finish();
}

// ---- base64 --------------------------------------------------------------

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding: three bytes become four characters of six bits. "Man" gives
// "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise spread its
    // sign bit over the other two bytes.
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One or two bytes are left over. The missing low bits count as zero, and "=" fills the group up
  // to four characters.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// The reverse of base64. Trailing "=" is dropped first; after that a character outside the
// alphabet, including a line break or an inner "=", makes the whole text invalid.
std::optional<std::string> unbase64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    else if (c >= '0' && c <= '9') d = c - '0' + 52;
    else if (c == '+') d = 62;
    else if (c == '/') d = 63;
    else return std::nullopt;
    // High bits shifted out of v have already been written, since at most 12 bits are pending
    // here.
    v = (v << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    // For "TQ" the values 19 and 16 make 12 bits, 1232. Shifting by the 4 spare bits gives 77,
    // "M", and those 4 padding bits are dropped at the end.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xff));
    }
  }
  return out;
}

// ---- the books' picture places ----------------------------------------------

// Every place of the document that may hold a picture, as the page's
// backup walks them: timber stock items, log purchases, then the logo.
template <class Visit>
void forEachPictureSlot(ojson& doc, Visit visit) {
  // The visitor gets a reference to the string inside the document and may replace it in place.
  // Missing parts and values of another type are passed over, so get_ref to a string holds in the
  // visitors.
  if (!doc.is_object()) return;
  for (const char* list : {"products", "logs"}) {
    auto it = doc.find(list);
    if (it == doc.end() || !it->is_array()) continue;
    for (auto& record : *it)
      if (record.is_object()) {
        auto image = record.find("image");
        if (image != record.end() && image->is_string()) visit(*image);
      }
  }
  auto settings = doc.find("settings");
  if (settings != doc.end() && settings->is_object()) {
    auto logo = settings->find("logo");
    if (logo != settings->end() && logo->is_string()) visit(*logo);
  }
}

// "pictures/<hex>.jpg": the file's name part, or "".
std::string_view storedPictureFile(std::string_view value) {
  // The view returned points into `value`, not into this local string, so it lives as long as the
  // caller's text.
  const std::string prefix = std::string(kPictureFolder) + "/";
  if (value.substr(0, prefix.size()) != prefix) return {};
  const std::string_view file = value.substr(prefix.size());
  return isPictureFileName(file) ? file : std::string_view{};
}

// A missing object, a missing key and a value that is no string all give "", so callers need no
// check of their own.
std::string stringAt(const ojson& doc, const char* object, const char* key) {
  auto o = doc.find(object);
  if (o == doc.end() || !o->is_object()) return {};
  auto v = o->find(key);
  return v != o->end() && v->is_string() ? v->get<std::string>() : std::string{};
}

// ---- calendar ----------------------------------------------------------------

// Days since 1970-01-01 of a civil date.
std::int64_t dayNumber(int y, int m, int d) {
  // Counts the year from March, which puts the leap day at its end and lets one formula serve the
  // months. For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306; 584388
  // + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table unchecked. 2000 and 2024 have a 29 February,
// 1900 has none.
int daysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

// A number for putting local clock times in order, not an instant in UTC: 1970-01-02 00:00:01
// gives 86401 in whatever time zone.
std::int64_t secondsKey(const platform::LocalTime& t) {
  return dayNumber(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// ---- UTF-8 -------------------------------------------------------------------

// The code point at `i` and its length; 0 length for a byte that starts no
// valid sequence.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  // The leading bits of the first byte tell the length: 0xC3 starts with 110, so two bytes. A
  // continuation byte met at the start gives 0.
  length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text counts as invalid, so the loop below stays within
  // the text.
  if (length == 0 || i + length > s.size()) {
    length = 0;
    return 0;
  }
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char cont = static_cast<unsigned char>(s[i + k]);
    if ((cont >> 6) != 0x2) {
      length = 0;
      return 0;
    }
    // Each further byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9, "é".
    c = (c << 6) | (cont & 0x3F);
  }
  return c;
}

}  // namespace

// backupNow stores these codes in the settings file, so a renamed code no longer matches what is
// already saved there. The last return serves a value outside the enumeration.
std::string_view reasonCode(BackupReason reason) {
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
    case BackupReason::NoBooks: return "no-books";
    case BackupReason::BooksUnreadable: return "books-unreadable";
    case BackupReason::NotABackup: return "not-a-backup";
    case BackupReason::Failed: return "failed";
  }
  return "failed";
}

// ---- the disk ----------------------------------------------------------------

std::error_code BackupDisk::create(const fs::path& file, std::string_view bytes) {
  // Writes the first piece through writeFileDurably and the others at growing offsets. A failure
  // on the way may leave a partial file behind; removing it is the caller's part, as
  // checkBackupFolder and writeBackup do.
  Pacer pacer;
  std::string_view step;
  if (auto ec = platform::writeFileDurably(file, bytes.substr(0, kBackupPiece), platform::CreateMode::Exclusive,
                                           platform::FileKind::Document, step))
    return ec;
  for (std::size_t at = kBackupPiece; at < bytes.size(); at += kBackupPiece) {
    pacer.rest();
    if (auto ec = platform::writeAtDurably(file, at, bytes.substr(at, kBackupPiece))) return ec;
  }
  return {};
}

std::error_code BackupDisk::read(const fs::path& file, std::string& out) { return platform::readWholeFile(file, out); }

std::error_code BackupDisk::readPart(const fs::path& file, std::uint64_t offset, std::size_t length, std::string& out) {
  return platform::readFilePart(file, offset, length, out);
}

// writeBackup counts on a taken name coming back as file_exists, with the existing file left as it
// was.
std::error_code BackupDisk::rename(const fs::path& from, const fs::path& to) { return platform::renameNoReplace(from, to); }

// A file that is not there is no error for fs::remove, so callers may clean up after a create that
// never made one.
std::error_code BackupDisk::remove(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  return ec;
}

std::error_code BackupDisk::freeSpace(const fs::path& folder, std::uint64_t& bytes) {
  std::uint64_t total = 0;
  return platform::spaceOf(folder, bytes, total);
}

BackupDisk& systemDisk() {
  static BackupDisk disk;
  return disk;
}

// ---- the folder ----------------------------------------------------------------

std::optional<BackupFault> checkBackupFolder(const fs::path& given, const fs::path& dataFolder, BackupDisk& disk) {
  // The tests on the path alone come first, then the looks at the disk, and the trial write last.
  // An empty result means the folder may be used.
  if (given.empty() || !given.is_absolute())
    return fault(BackupReason::NotAbsolute, "not a full path: " + platform::utf8(given));
  // The size is in the platform's own path units: UTF-16 units on Windows, bytes elsewhere.
  if (given.native().size() > kBackupFolderLimit)
    return fault(BackupReason::TooLong, "longer than " + std::to_string(kBackupFolderLimit) + " characters");
  const fs::path folder = withoutTrailingSeparator(given);
  std::error_code ec;
  const fs::path data = withoutTrailingSeparator(fs::absolute(dataFolder, ec));
  // Climbs from the folder to the root and compares each parent with the data folder, so the data
  // folder itself is refused too. A backup kept in there would be lost together with the books. At
  // the root parent_path returns the same path, which ends the loop.
  for (fs::path p = folder;; p = p.parent_path()) {
    if (platform::pathsEqualIgnoringCase(p, data))
      return fault(BackupReason::InsideDataFolder, platform::utf8(folder) + " is inside " + platform::utf8(data));
    if (p == p.parent_path() || p.empty()) break;
  }
  if (platform::isLink(folder)) return fault(BackupReason::Link, platform::utf8(folder) + " is a link");
  const auto status = fs::status(folder, ec);
  // A missing folder can show up as an error or as a not-found status, depending on the library;
  // both end as NotFound. Other errors keep their own reason.
  if (ec && platform::faultOf(ec) != platform::Fault::NotFound) return faultFrom(ec, "open", folder);
  if (ec || !fs::exists(status)) return fault(BackupReason::NotFound, "no folder " + platform::utf8(folder));
  if (!fs::is_directory(status)) return fault(BackupReason::NotAFolder, platform::utf8(folder) + " is a file");

  // The real test: a file of the host's own name written, flushed, read
  // back and removed, as a backup will be.
  const fs::path probe = folder / fs::path(std::string(kTemporaryPrefix) + "check-" + randomHex() + std::string(kTemporarySuffix));
  // The random part makes the content differ from one check to the next. The line has 45 bytes and
  // is doubled until it reaches 4096, which ends at 5760.
  std::string bytes = "sawmill backup folder check " + randomHex() + "\n";
  while (bytes.size() < 4096) bytes += bytes;
  if (const auto failed = disk.create(probe, bytes)) {
    (void)disk.remove(probe);
    // Reports why the write failed; whether the clean-up before it worked makes no difference to
    // the answer.
    return faultFrom(failed, "write", probe);
  }
  std::string back;
  const auto readFailed = disk.read(probe, back);
  // Removed before the read is judged, so a failed or differing read does not leave the test file
  // in the user's folder.
  const auto removeFailed = disk.remove(probe);
  if (readFailed) return faultFrom(readFailed, "read", probe);
  if (back != bytes) return fault(BackupReason::VerifyFailed, "the test file read back differs: " + platform::utf8(probe));
  if (removeFailed) return faultFrom(removeFailed, "remove", probe);
  std::uint64_t free = 0;
  // Where the free space cannot be found out, the folder is still accepted: the trial write has
  // already gone through.
  if (!disk.freeSpace(folder, free) && free < kMiB)
    return fault(BackupReason::Full, platform::utf8(folder) + ": " + std::to_string(free / 1024) + " KB free");
  return std::nullopt;
}

// ---- names ----------------------------------------------------------------------

std::string businessSlug(std::string_view name) {
  // Makes the part of the file name that stands for the business: "Müller & Sons" gives
  // "Müller-Sons". The limit of 40 counts characters, not bytes, and leaves out the dashes.
  // Applied to its own result it changes nothing, which parseBackupFileName relies on.
  std::string out;
  std::size_t letters = 0;
  bool dash = false;
  for (std::size_t i = 0; i < name.size() && letters < 40;) {
    std::size_t length = 0;
    const char32_t c = codePointAt(name, i, length);
    bool keep = false;
    if (length == 1) keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Every letter of other scripts is fine in a file name; spaces,
    // joiners that show as nothing and the byte-order mark are not.
    else if (length > 1)
      keep = c >= 0xA0 && c != 0xA0 && !(c >= 0x2000 && c <= 0x200B) && c != 0x2028 && c != 0x2029 &&
             c != 0x202F && c != 0x205F && c != 0x3000 && c != 0xFEFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (keep) {
      // The dash is written just before the next kept character, so a run of dropped ones gives
      // one dash, and none stands at the start or the end.
      if (dash && !out.empty()) out.push_back('-');
      dash = false;
      out.append(name.substr(i, length));
      ++letters;
    } else {
      dash = true;
    }
    // A malformed byte has length 0 and is stepped over alone; without the 1 the loop would stand
    // still.
    i += length == 0 ? 1 : length;
  }
  // A name with nothing usable in it still needs a business part, as parseBackupFileName refuses
  // an empty one.
  return out.empty() ? std::string("books") : out;
}

// For "Mueller", 5 March 2024 at 14:07:09 and serial 2 the name is
// "sawmill-backup-Mueller-2024-03-05-140709-2.json". Serial 0 is left out. parseBackupFileName has
// to read back what is built here.
std::string backupFileName(const BackupName& name) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d-%02d%02d%02d", name.time.year, name.time.month, name.time.day,
                name.time.hour, name.time.minute, name.time.second);
  std::string out = std::string(kNamePrefix) + name.business + "-" + time;
  if (name.serial > 0) out += "-" + std::to_string(name.serial);
  return out + std::string(kNameSuffix);
}

// Pruning deletes files on the strength of this parse, so it takes exactly the names
// backupFileName can build and refuses near misses, such as a copy renamed by hand to end in
// "(1).json".
std::optional<BackupName> parseBackupFileName(std::string_view fileName) {
  // Leaves at least one character for the core and keeps the lengths below from going under zero.
  if (fileName.size() <= kNamePrefix.size() + kNameSuffix.size()) return std::nullopt;
  if (fileName.substr(0, kNamePrefix.size()) != kNamePrefix ||
      fileName.substr(fileName.size() - kNameSuffix.size()) != kNameSuffix)
    return std::nullopt;
  std::string_view core = fileName.substr(kNamePrefix.size(), fileName.size() - kNamePrefix.size() - kNameSuffix.size());
  const auto digits = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Expects digits alone and short input; the callers pass four at most, so int does not overflow.
  const auto value = [](std::string_view t) {
    int v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
  };
  // "YYYY-MM-DD-HHMMSS" at the end of `t`, after a dash and a business.
  const auto parse = [&](std::string_view t, int serial) -> std::optional<BackupName> {
    // The time takes 17 characters and the dash before it one; 19 therefore demands at least one
    // character of business name.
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
    // The month is tested before daysInMonth uses it as an index, so the order of these conditions
    // matters. 30 February is refused here.
    if (tm.year < 1970 || tm.month < 1 || tm.month > 12 || tm.day < 1 || tm.day > daysInMonth(tm.year, tm.month) ||
        tm.hour > 23 || tm.minute > 59 || tm.second > 59)
      return std::nullopt;
    name.business = std::string(t.substr(0, t.size() - 18));
    // Exactly what the host would have made of some business name.
    if (businessSlug(name.business) != name.business) return std::nullopt;
    return name;
  };
  // First read as a name without a serial. With "-2" at the end the last 17 characters are
  // shifted, the dashes are not where they should be, and the second reading below takes over.
  if (auto name = parse(core, 0)) return name;
  const auto dash = core.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view serial = core.substr(dash + 1);
  // Accepts 1 to 99 without a leading zero, the serials writeBackup gives out. "-0" and "-07"
  // belong to no backup of the host.
  if (!digits(serial) || serial.size() > 2 || serial[0] == '0') return std::nullopt;
  return parse(core.substr(0, dash), value(serial));
}

// Lists the finished backups oldest first, those of different businesses mixed. A folder that
// cannot be read gives an empty list, and an error on the way ends the list with what was found so
// far.
std::vector<OwnBackup> listOwnBackups(const fs::path& folder) {
  std::vector<OwnBackup> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // A link, even one named like a backup, is nothing the host wrote.
    if (!fs::is_regular_file(it->symlink_status(ignored))) continue;
    auto name = parseBackupFileName(platform::utf8(it->path().filename()));
    if (!name) continue;
    OwnBackup backup{it->path(), std::move(*name), 0};
    backup.bytes = fs::file_size(it->path(), ignored);
    out.push_back(std::move(backup));
  }
  std::sort(out.begin(), out.end(), [](const OwnBackup& a, const OwnBackup& b) {
    const auto ka = secondsKey(a.name.time), kb = secondsKey(b.name.time);
    return ka != kb ? ka < kb : a.name.serial < b.name.serial;
  });
  return out;
}

// Picks the files to delete, judged per business so that two businesses sharing a folder do not
// push out each other's backups. Touches no disk itself: it works from names, not from file dates,
// which copying may change.
std::vector<fs::path> backupsToRemove(const std::vector<OwnBackup>& backups, const platform::LocalTime& now,
                                      const KeepRule& rule) {
  std::map<std::string, std::vector<const OwnBackup*>> byBusiness;
  for (const auto& b : backups) byBusiness[b.name.business].push_back(&b);
  const std::int64_t today = dayNumber(now.year, now.month, now.day);
  const std::int64_t thisMonth = now.year * 12LL + now.month - 1;
  const std::int64_t nowKey = secondsKey(now);
  std::vector<fs::path> out;
  for (auto& [business, list] : byBusiness) {
    std::sort(list.begin(), list.end(), [](const OwnBackup* a, const OwnBackup* b) {
      const auto ka = secondsKey(a->name.time), kb = secondsKey(b->name.time);
      return ka != kb ? ka < kb : a->name.serial < b->name.serial;
    });
    std::map<std::int64_t, std::size_t> newestOfMonth;
    // The list runs from old to new, so later entries overwrite earlier ones and the index of the
    // month's newest backup remains.
    for (std::size_t i = 0; i < list.size(); ++i)
      newestOfMonth[list[i]->name.time.year * 12LL + list[i]->name.time.month - 1] = i;
    // Stops before the last entry: the newest backup of a business is kept however old it is and
    // whatever the rule says.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      const auto& t = list[i]->name.time;
      const std::int64_t day = dayNumber(t.year, t.month, t.day);
      const std::int64_t month = t.year * 12LL + t.month - 1;
      // A time later than now gives no usable age, so such a file stays.
      const bool future = secondsKey(t) > nowKey;
      // With 30 days on 31 March the border is 1 March: backups from 2 March on stay, 30 calendar
      // days counting today.
      const bool recent = day > today - rule.days;
      // With 24 months in March 2024 the newest backup of each month from April 2022 on stays. 0
      // months switches this part off.
      const bool monthly = month > thisMonth - rule.months && newestOfMonth[month] == i;
      if (!future && !recent && !monthly) out.push_back(list[i]->file);
    }
  }
  return out;
}

// ---- writing ------------------------------------------------------------------------

std::variant<BackupContent, BackupFault> makeBackupContent(const fs::path& dataFolder, std::string_view stateText) {
  // Makes a document that needs no other files: names of stored pictures are replaced by data
  // URLs. Unusable books are a fault, while a missing picture is merely counted.
  auto parsed = parseJsonValue(stateText);
  if (!parsed) return fault(BackupReason::BooksUnreadable, "the books are no JSON document");
  if (parsed->is_null()) return fault(BackupReason::NoBooks, "there are no books yet");
  if (!parsed->is_object()) return fault(BackupReason::BooksUnreadable, "the books are no JSON object");
  ojson& doc = *parsed;
  BackupContent content;
  content.business = stringAt(doc, "settings", "businessName");
  // A picture named several times is read once.
  std::map<std::string, std::optional<std::string>> urls;
  Pacer pacer;
  forEachPictureSlot(doc, [&](ojson& slot) {
    const std::string& value = slot.get_ref<const std::string&>();
    const std::string_view file = storedPictureFile(value);
    if (file.empty()) {
      // A picture already inside the document goes along as it is. Other text in such a place is
      // kept too, but not counted.
      if (value.rfind("data:image/", 0) == 0) ++content.pictures;
      return;
    }
    // Failed reads are remembered as well, as an empty entry, so a missing file is not tried again
    // for its next mention.
    auto found = urls.find(value);
    if (found == urls.end()) {
      pacer.rest();
      std::string bytes;
      std::optional<std::string> url;
      // A file whose bytes no longer match its name is damaged: carrying
      // it into the backup would pass the damage on.
      if (!platform::readWholeFile(dataFolder / fs::path(kPictureFolder) / fs::path(file), bytes) &&
          sha256Hex(bytes) + ".jpg" == file)
        url = std::string(kJpegDataUrl) + base64(bytes);
      found = urls.emplace(value, std::move(url)).first;
    }
    if (found->second) {
      // `value` and `file` refer to the text being replaced here, so nothing may use them after
      // this line.
      slot = *found->second;
      ++content.pictures;
    } else {
      // The place keeps its file name, so the backup still shows which picture was there. Places
      // are counted, not files: one missing picture used twice counts as two.
      ++content.missingPictures;
    }
  });
  try {
    // Compact output. Invalid UTF-8 becomes the replacement character instead of an exception, so
    // one bad byte in a name does not prevent the backup.
    content.bytes = doc.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fault(BackupReason::BooksUnreadable, e.what());
  }
  return content;
}

namespace {

// Removes what a backup cut short left of the host's own temporary files,
// once they are a day old: another PC may be writing one to a shared
// folder right now.
void removeStaleTemporaries(const fs::path& folder, BackupDisk& disk) {
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!fs::is_regular_file(it->symlink_status(ignored))) continue;
    if (!isTemporaryName(platform::utf8(it->path().filename()))) continue;
    const auto written = fs::last_write_time(it->path(), ignored);
    // A file whose time cannot be read stays. Removal waits until the listing is done, so the
    // folder does not change under the iterator.
    if (!ignored && written < dayAgo) stale.push_back(it->path());
  }
  for (const auto& file : stale) (void)disk.remove(file);
}

}  // namespace

// The order protects what is already there: the new backup gets its real name after it has been
// read back and compared, and old ones go after that. A run cut short leaves at most a temporary
// file, which removeStaleTemporaries clears a day later.
std::variant<BackupWritten, BackupFault> writeBackup(const fs::path& dataFolder, const fs::path& given,
                                                     const KeepRule& rule, std::int64_t atMs, BackupDisk& disk) {
  const fs::path folder = withoutTrailingSeparator(given);
  std::error_code ec;
  // Looked at afresh on every run, since a drive that was there when the folder was chosen may be
  // gone. A missing folder is reported, not created.
  if (platform::isLink(folder)) return fault(BackupReason::Link, platform::utf8(folder) + " is a link");
  const auto status = fs::status(folder, ec);
  if (ec && platform::faultOf(ec) != platform::Fault::NotFound) return faultFrom(ec, "open", folder);
  if (ec || !fs::exists(status)) return fault(BackupReason::NotFound, "no folder " + platform::utf8(folder));
  if (!fs::is_directory(status)) return fault(BackupReason::NotAFolder, platform::utf8(folder) + " is a file");

  // Bytes and etag come from the same snapshot, so the revision reported belongs to the books in
  // the file even if a save comes in meanwhile.
  const StateSnapshot snapshot = snapshotState(dataFolder);
  if (snapshot.error) return fault(BackupReason::BooksUnreadable, *snapshot.error);
  if (snapshot.bytes.empty()) return fault(BackupReason::NoBooks, "there are no books yet");
  auto made = makeBackupContent(dataFolder, snapshot.bytes);
  if (auto* failed = std::get_if<BackupFault>(&made)) return std::move(*failed);
  BackupContent& content = std::get<BackupContent>(made);

  std::uint64_t free = 0;
  // Asks for the size of the backup plus 1 MiB. The message rounds upward: content of 10.5 MiB
  // reads "11 MB needed".
  if (!disk.freeSpace(folder, free) && free < content.bytes.size() + kMiB)
    return fault(BackupReason::Full, platform::utf8(folder) + ": " + std::to_string(free / kMiB) + " MB free, " +
                                         std::to_string(content.bytes.size() / kMiB + 1) + " MB needed");
  removeStaleTemporaries(folder, disk);

  // Taken from memory before the write, so what the disk returns is compared with what was meant
  // to be written.
  const Sha256Digest hash = pacedSha256(content.bytes);
  const fs::path temporary = folder / fs::path(std::string(kTemporaryPrefix) + randomHex() + std::string(kTemporarySuffix));
  if (const auto failed = disk.create(temporary, content.bytes)) {
    (void)disk.remove(temporary);
    return faultFrom(failed, "write", temporary);
  }
  {
    // Read back and hashed a piece at a time: no second copy of the whole
    // backup in memory, and rests between the pieces as when it was written.
    Pacer pacer;
    Sha256 back;
    std::string piece;
    std::uint64_t length = 0;
    for (;;) {
      if (const auto failed = disk.readPart(temporary, length, kBackupPiece, piece)) {
        (void)disk.remove(temporary);
        return faultFrom(failed, "read back", temporary);
      }
      // An empty piece is taken as the end of the file. A file already longer than expected ends
      // the loop too, since the length test below rejects it anyway.
      if (piece.empty() || length > content.bytes.size()) break;
      back.update(piece);
      length += piece.size();
      pacer.rest();
    }
    // The length is compared first, so a short or overlong file fails without finishing the
    // digest.
    if (length != content.bytes.size() || back.finish() != hash) {
      (void)disk.remove(temporary);
      return fault(BackupReason::VerifyFailed, "the file read back differs from what was written: " + platform::utf8(temporary));
    }
  }
  BackupName name{businessSlug(content.business), platform::localTime(atMs), 0};
  fs::path target;
  // A second backup of the same business within one second finds its name taken and gets "-1".
  // After serial 99, or on another error, the temporary file is removed and the run fails.
  for (;; ++name.serial) {
    target = folder / pathFromUtf8(backupFileName(name));
    const auto failed = disk.rename(temporary, target);
    if (!failed) break;
    // A file of that name stays as it is; the next serial is tried.
    if (failed == std::errc::file_exists && name.serial < 99) continue;
    (void)disk.remove(temporary);
    return faultFrom(failed, "rename", target);
  }

  BackupWritten written;
  written.file = target;
  // booksDifferFrom later compares the books with this value to see whether a new backup is due.
  written.revision = snapshot.etag;
  written.bytes = content.bytes.size();
  written.atMs = atMs;
  written.pictures = content.pictures;
  written.missingPictures = content.missingPictures;
  // The folder is listed after the rename, so the new backup takes part and an older one is no
  // longer protected as the newest.
  for (const auto& file : backupsToRemove(listOwnBackups(folder), platform::localTime(atMs), rule)) {
    // The file just written stays whatever the rule says, even if a later-dated backup means it is
    // not the newest.
    if (file == target) continue;
    // A file that could not be removed is left out of the report and does not fail the backup; the
    // next run finds it again.
    if (!disk.remove(file)) written.removed.push_back(file);
  }
  return written;
}

// Despite the thread this call blocks until the backup is done. The worker exists so that the
// lowered priority ends with it and the caller's own thread keeps its priority.
std::variant<BackupWritten, BackupFault> writeBackupInBackground(const fs::path& dataFolder, const fs::path& folder,
                                                                 const KeepRule& rule, std::int64_t atMs) {
  std::variant<BackupWritten, BackupFault> result = BackupFault{};
  std::thread worker([&] {
    platform::becomeBackgroundThread();
    // An exception leaving a thread's function would end the process, so it becomes a Failed
    // result instead.
    try {
      result = writeBackup(dataFolder, folder, rule, atMs);
    } catch (const std::exception& e) {
      result = BackupFault{BackupReason::Failed, e.what()};
    }
  });
  // `result` needs no lock: it is read after the join.
  worker.join();
  return result;
}

// ---- restore ---------------------------------------------------------------------------

namespace {

// The document stays ordered so that a restore keeps the order of the keys in the file.
struct ParsedBackup {
  ojson document;
  BackupSummary summary;
};

// Checks and counts without touching the disk. Checking and restoring both go through here, so a
// text one of them refuses is refused by the other with the same reason.
std::variant<ParsedBackup, BackupFault> parseBackup(std::string_view text) {
  auto parsed = parseJsonValue(text);
  if (!parsed) return fault(BackupReason::NotABackup, "not one whole JSON document (cut short or damaged)");
  if (!parsed->is_object()) return fault(BackupReason::NotABackup, "no books in the file");
  // What the page's restore has always asked of a backup.
  auto products = parsed->find("products");
  if (products == parsed->end() || !products->is_array()) return fault(BackupReason::NotABackup, "no books in the file");
  ParsedBackup backup{std::move(*parsed), {}};
  ojson& doc = backup.document;
  BackupSummary& summary = backup.summary;
  summary.business = stringAt(doc, "settings", "businessName");
  if (auto sales = doc.find("sales"); sales != doc.end() && sales->is_array()) {
    summary.sales = sales->size();
    // A sale without a date in text form still counts in the total. The latest date is found by
    // comparing text, which fits dates written year first, such as "2024-03-05".
    for (const auto& sale : *sales)
      if (sale.is_object())
        if (auto date = sale.find("date"); date != sale.end() && date->is_string())
          summary.lastSale = std::max(summary.lastSale, date->get<std::string>());
  }
  if (auto customers = doc.find("customers"); customers != doc.end() && customers->is_array())
    summary.customers = customers->size();
  // Counts pictures carried inside the file, of whatever image type. A place that still holds a
  // file name is one whose picture the backup lacks.
  forEachPictureSlot(doc, [&](ojson& slot) {
    if (slot.get_ref<const std::string&>().rfind("data:image/", 0) == 0) ++summary.pictures;
  });
  return backup;
}

}  // namespace

std::variant<BackupSummary, BackupFault> checkBackupText(std::string_view text) {
  auto parsed = parseBackup(text);
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  return std::get<ParsedBackup>(parsed).summary;
}

namespace {

// A file that cannot be read gives the reason from the disk, which keeps it apart from one that is
// read but is no backup.
std::variant<ParsedBackup, BackupFault> parseBackupFile(const fs::path& file) {
  std::string text;
  if (const auto ec = platform::readWholeFile(file, text)) return faultFrom(ec, "read", file);
  return parseBackup(text);
}

// The books are replaced last, so a picture that cannot be stored leaves them as they were;
// pictures stored before it stay in the folder. The parse result is moved from and must not be
// used by the caller afterwards.
std::variant<BackupSummary, BackupFault> restoreParsed(const fs::path& dataFolder,
                                                       std::variant<ParsedBackup, BackupFault>& parsed) {
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  ParsedBackup& backup = std::get<ParsedBackup>(parsed);
  // The pictures go beside the books first, as the page does before a
  // save; a picture that is no whole JPEG stays inside, as the page leaves it.
  std::optional<BackupFault> failed;
  std::map<std::string, std::string> names;
  forEachPictureSlot(backup.document, [&](ojson& slot) {
    // The walk cannot be broken off from inside, so after a failure the remaining places are
    // passed over.
    if (failed) return;
    const std::string& value = slot.get_ref<const std::string&>();
    if (value.rfind(kJpegDataUrl, 0) != 0) return;
    // Keyed by the whole data URL: a picture used in several places is decoded and stored once.
    auto known = names.find(value);
    if (known == names.end()) {
      const auto bytes = unbase64(std::string_view(value).substr(kJpegDataUrl.size()));
      if (!bytes || bytes->size() > kPictureLimit || !isJpeg(*bytes)) return;
      const StoredPicture stored = storePicture(dataFolder, *bytes);
      if (stored.error) {
        failed = fault(BackupReason::Failed, *stored.error);
        return;
      }
      known = names.emplace(value, stored.name).first;
    }
    // The map has its own copy of the text, so the place that `value` refers to may be overwritten
    // now.
    slot = known->second;
  });
  if (failed) return std::move(*failed);
  std::string bytes;
  try {
    bytes = backup.document.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fault(BackupReason::NotABackup, e.what());
  }
  // Until here the current books are untouched; an outcome other than Stored is passed on with its
  // own error text.
  const StoreResult stored = storeState(dataFolder, bytes, std::nullopt);
  if (stored.outcome != StoreResult::Outcome::Stored) return fault(BackupReason::Failed, stored.error);
  return backup.summary;
}

}  // namespace

// A failed parse is handed on as it is: restoreParsed returns its fault before doing anything.
std::variant<BackupSummary, BackupFault> restoreBackup(const fs::path& dataFolder, std::string_view text) {
  auto parsed = parseBackup(text);
  return restoreParsed(dataFolder, parsed);
}

std::variant<BackupSummary, BackupFault> checkBackupFile(const fs::path& file) {
  auto parsed = parseBackupFile(file);
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  return std::get<ParsedBackup>(parsed).summary;
}

std::variant<BackupSummary, BackupFault> restoreBackupFile(const fs::path& dataFolder, const fs::path& file) {
  auto parsed = parseBackupFile(file);
  return restoreParsed(dataFolder, parsed);
}

// ---- settings and status ---------------------------------------------------------------

fs::path pathFromUtf8(std::string_view text) {
  // Going through char8_t makes the library read the text as UTF-8. From plain char Windows would
  // use the system code page and garble names such as "Säge".
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

namespace {

// Guards the reading, changing and writing of the settings file within this process.
std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

// Keeps two backups from running at once. backupNow holds it while taking fileMutex; taking the
// two in the opposite order elsewhere could deadlock.
std::mutex& runMutex() {
  static std::mutex m;
  return m;
}

// The caller must hold fileMutex. A missing, unreadable or malformed file, or one that holds no
// object, gives an empty object, so readers fall back to their defaults.
nlohmann::json readBackupFileLocked(const fs::path& dataFolder) {
  std::string text;
  if (platform::readWholeFile(dataFolder / fs::path(kBackupSettingsFileName), text)) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// Clamps before narrowing to int: a keepDays of 100000 becomes 3660. A number written as text or
// with a fraction gives the fallback.
int intAt(const nlohmann::json& j, const char* key, int fallback, int low, int high) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return fallback;
  return static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), low, high));
}

// The place a folder lies on, for "E:\ USB" beside the time of a backup.
nlohmann::json placeOf(const fs::path& folder) {
  std::optional<platform::BackupPlace> best;
  for (auto& place : platform::backupPlaces(platform::getEnv)) {
    for (fs::path p = folder;; p = p.parent_path()) {
      if (platform::pathsEqualIgnoringCase(withoutTrailingSeparator(p), withoutTrailingSeparator(place.path))) {
        // Places can lie inside one another: for "E:\Sync\Books" both "E:\" and "E:\Sync" match,
        // and the longer path is the closer description.
        if (!best || place.path.native().size() > best->path.native().size()) best = place;
        break;
      }
      if (p == p.parent_path() || p.empty()) break;
    }
  }
  if (!best) return nullptr;
  return {{"path", platform::utf8(best->path)}, {"label", best->label}, {"kind", best->kind}};
}

}  // namespace

nlohmann::json readBackupFile(const fs::path& dataFolder) {
  std::lock_guard<std::mutex> lock(fileMutex());
  return readBackupFileLocked(dataFolder);
}

// Without entries of their own the rules are 30 days and 24 months. Days cannot go below 1, while
// 0 months is allowed and ends the monthly keeping. An empty folder means none is chosen.
BackupSettings settingsOf(const nlohmann::json& file) {
  BackupSettings settings;
  if (auto it = file.find("folder"); it != file.end() && it->is_string()) settings.folder = it->get<std::string>();
  settings.rule.days = intAt(file, "keepDays", 30, 1, 3660);
  settings.rule.months = intAt(file, "keepMonths", 24, 0, 1200);
  return settings;
}

std::optional<std::string> updateBackupFile(const fs::path& dataFolder,
                                            const std::function<void(nlohmann::json&)>& change) {
  // One lock spans reading, changing and writing, so two updates cannot undo each other. `change`
  // must not call readBackupFile or updateBackupFile: the mutex is not recursive. Entries it does
  // not touch are written back unchanged.
  std::lock_guard<std::mutex> lock(fileMutex());
  nlohmann::json file = readBackupFileLocked(dataFolder);
  change(file);
  return replaceDocument(dataFolder, kBackupSettingsFileName, file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Puts together what the page shows from the settings file and a look at the folder. Entries that
// are not objects are reported as null.
nlohmann::json backupStatus(const fs::path& dataFolder, std::int64_t atMs) {
  const nlohmann::json file = readBackupFile(dataFolder);
  const BackupSettings settings = settingsOf(file);
  nlohmann::json status = {{"folder", settings.folder},
                           {"keepDays", settings.rule.days},
                           {"keepMonths", settings.rule.months},
                           {"dataFolder", platform::utf8(fs::absolute(dataFolder))},
                           {"now", atMs}};
  const auto last = file.find("last");
  const bool hasLast = last != file.end() && last->is_object();
  status["last"] = hasLast ? *last : nlohmann::json(nullptr);
  const auto failure = file.find("failure");
  status["failure"] = failure != file.end() && failure->is_object() ? *failure : nlohmann::json(nullptr);
  // The note from keepBooksBeforeUpdate is reported until its "seen" entry is true.
  const auto update = file.find("update");
  status["update"] = update != file.end() && update->is_object() && !update->value("seen", false) ? *update
                                                                                                   : nlohmann::json(nullptr);
  std::string folderState = "unset";
  if (!settings.folder.empty()) {
    const fs::path folder = pathFromUtf8(settings.folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      folderState = "missing";
    } else {
      folderState = "ok";
      std::uint64_t free = 0, total = 0;
      // The next backup is expected to be as large as the last plus a tenth: after 50,000,000
      // bytes, less than 55,000,000 free counts as full. Without a last backup the limit is 1 MiB.
      const std::uint64_t lastBytes = hasLast ? last->value("bytes", std::uint64_t{0}) : 0;
      if (!platform::spaceOf(folder, free, total) && free < std::max<std::uint64_t>(lastBytes + lastBytes / 10, kMiB))
        folderState = "full";
    }
  }
  status["folderState"] = folderState;
  const std::int64_t lastAt = hasLast ? last->value("at", std::int64_t{0}) : 0;
  status["ageMs"] = hasLast ? nlohmann::json(atMs - lastAt) : nlohmann::json(nullptr);
  // What cannot be missed on the dashboard. No books, nothing to lose yet.
  nlohmann::json warnings = nlohmann::json::array();
  if (platform::exists(dataFolder / fs::path(kStateFileName))) {
    // The folder states "unset", "missing" and "full" serve as warnings under the same name.
    if (folderState != "ok") warnings.push_back(folderState);
    // Stale means more than three days, 259,200,000 ms, since the last backup, or none at all.
    if (!hasLast || atMs - lastAt > 3LL * 24 * 3600 * 1000) warnings.push_back("stale");
    const std::int64_t failedAt = status["failure"].is_object() ? status["failure"].value("at", std::int64_t{0}) : 0;
    // A failure older than the last good backup is settled and gives no warning.
    if (failedAt > lastAt) warnings.push_back("failed");
  }
  status["warnings"] = warnings;
  return status;
}

// The lock is held for the whole run, so a second caller waits and then makes a backup of its own.
// The settings are read after the lock is taken, so a folder changed during the wait is the one
// used.
std::variant<BackupWritten, BackupFault> backupNow(const fs::path& dataFolder) {
  std::lock_guard<std::mutex> lock(runMutex());
  const BackupSettings settings = settingsOf(readBackupFile(dataFolder));
  if (settings.folder.empty()) return fault(BackupReason::NoFolder, "no backup folder is chosen");
  const fs::path folder = pathFromUtf8(settings.folder);
  const std::int64_t started = nowMs();
  auto result = writeBackupInBackground(dataFolder, folder, settings.rule, started);
  const std::int64_t tookMs = nowMs() - started;
  if (auto* written = std::get_if<BackupWritten>(&result)) {
    // Looked up before the update, so fileMutex is not held while the drives are asked.
    const nlohmann::json place = placeOf(folder);
    (void)updateBackupFile(dataFolder, [&](nlohmann::json& file) {
      // "revision" and "at" steer the schedule, "at" and "bytes" feed backupStatus. A failure to
      // save this note does not turn a written backup into a failed one.
      file["last"] = {{"at", written->atMs},
                      {"file", platform::utf8(written->file.filename())},
                      {"folder", settings.folder},
                      {"place", place},
                      {"bytes", written->bytes},
                      {"revision", written->revision},
                      {"pictures", written->pictures},
                      {"missingPictures", written->missingPictures},
                      {"removed", written->removed.size()},
                      {"tookMs", tookMs}};
      file.erase("failure");
    });
  } else {
    const BackupFault& failed = std::get<BackupFault>(result);
    (void)updateBackupFile(dataFolder, [&](nlohmann::json& file) {
      // "last" stays beside the failure, so the status can still tell how old the latest good
      // backup is.
      file["failure"] = {{"at", started}, {"reason", reasonCode(failed.reason)}, {"detail", failed.detail}};
    });
  }
  return result;
}

// ---- the schedule ------------------------------------------------------------------------

namespace {

std::atomic<std::int64_t> lastChangeMs{0};
// A count instead of a flag, so that a change made while a backup runs can be told from those
// before it.
std::atomic<std::uint64_t> changeCount{0};

// Text with a character that is no digit, such as "-5" or "5s", gives the fallback as a whole.
std::int64_t envMs(const char* name, std::int64_t fallback) {
  const auto text = platform::getEnv(name);
  if (!text) return fallback;
  std::int64_t value = 0;
  for (auto c : *text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Whether the books differ from the revision the last backup holds.
bool booksDifferFrom(const fs::path& dataFolder, const nlohmann::json& file) {
  // Without books there is nothing to back up. Without a recorded revision it cannot be shown that
  // a backup holds them, so they count as changed.
  if (!platform::exists(dataFolder / fs::path(kStateFileName))) return false;
  const auto last = file.find("last");
  if (last == file.end() || !last->is_object()) return true;
  const std::string revision = last->value("revision", std::string{});
  if (revision.empty()) return true;
  return readState(dataFolder, revision).outcome != StateRead::Outcome::NotModified;
}

// Looks every few seconds and backs up at most once a calendar day by itself, after the books have
// been quiet for a while. A backup folder that reappears while changes are waiting gets one at
// once.
void runSchedule(const std::function<fs::path()>& dataFolderOf) {
  const auto poll = std::chrono::milliseconds(envMs("SAWMILL_BACKUP_POLL_MS", 5000));
  const std::int64_t quietMs = envMs("SAWMILL_BACKUP_QUIET_MS", 120000);
  const std::int64_t retryMs = envMs("SAWMILL_BACKUP_RETRY_MS", 600000);
  // `dirty` means changes not known to be in a backup. `wasThere` starts true so that a folder
  // present at the first look does not count as one that came back.
  bool known = false, dirty = false, wasThere = true;
  std::uint64_t seen = changeCount.load();
  std::int64_t retryAt = 0;
  for (;;) {
    std::this_thread::sleep_for(poll);
    try {
      const fs::path dataFolder = dataFolderOf();
      const nlohmann::json file = readBackupFile(dataFolder);
      if (!known) {
        // Done once, for changes made before this process started, which changeCount cannot show.
        // If it throws, `known` stays false and the next look repeats it.
        dirty = booksDifferFrom(dataFolder, file);
        known = true;
      }
      if (changeCount.load() != seen) dirty = true;
      const BackupSettings settings = settingsOf(file);
      if (settings.folder.empty()) {
        // A folder chosen later thus starts as present, not as a drive that was just plugged in.
        wasThere = true;
        continue;
      }
      std::error_code ec;
      const bool there = fs::is_directory(pathFromUtf8(settings.folder), ec);
      const bool cameBack = there && !wasThere;
      // Updated before the look can end early, so `cameBack` holds for a single look.
      wasThere = there;
      if (!there || !dirty) continue;
      const std::int64_t now = nowMs();
      const auto last = file.find("last");
      // Compares local calendar days, not 24 hours: after a backup at 23:50 the next may come
      // shortly after midnight.
      const bool today = last != file.end() && last->is_object() &&
                         platform::localDayNumber(last->value("at", std::int64_t{0})) == platform::localDayNumber(now);
      // With 120000 ms a save at 10:00:00 holds the backup off until 10:02:00, and a further save
      // starts the wait again.
      const bool quiet = now - lastChangeMs.load() >= quietMs;
      // A drive that came back skips the daily limit, the quiet time and the retry wait, since it
      // may soon be unplugged again.
      if (!cameBack && (today || !quiet || now < retryAt)) continue;
      // Taken before the backup reads the books: a save during the run changes the count and
      // leaves `dirty` set. At worst this costs one backup too many, not a missed change.
      const std::uint64_t before = changeCount.load();
      const auto result = backupNow(dataFolder);
      if (std::holds_alternative<BackupWritten>(result)) {
        seen = before;
        dirty = changeCount.load() != before;
        retryAt = 0;
      } else {
        // Counted from the end of the failed run, by default ten minutes, so a full disk is not
        // tried again at each look.
        retryAt = nowMs() + retryMs;
      }
    } catch (...) {
      // Tried again at the next look.
    }
  }
}

}  // namespace

// Uses two atomics, with no lock and no disk access, so a save is not held up; the schedule
// notices the change at its next look.
void noteBooksChanged() {
  lastChangeMs.store(nowMs(), std::memory_order_relaxed);
  changeCount.fetch_add(1, std::memory_order_relaxed);
}

void startBackups(std::function<fs::path()> dataFolder) {
  // The thread is detached and runs until the process ends. It calls `dataFolder` at every look,
  // so whatever that function refers to must live as long and allow calls from another thread.
  std::thread([dataFolder = std::move(dataFolder)] { runSchedule(dataFolder); }).detach();
}

// Keeps the books twice before an update: a version in the history and, if a folder is chosen, a
// backup. A failure of either does not stop the caller but goes into the note for backupStatus.
void keepBooksBeforeUpdate(const fs::path& dataFolder) {
  if (!platform::exists(dataFolder / fs::path(kStateFileName))) return;
  nlohmann::json note = {{"at", nowMs()}, {"seen", false}};
  {
    // Held for the history version alone and released before the backup, which may take long and
    // would otherwise keep saves waiting.
    std::lock_guard<std::mutex> lock(documentWriteLock());
    const auto kept = keepVersion(dataFolder, kStateFileName, HistoryClock::system());
    note["version"] = kept ? nlohmann::json(kept->id) : nlohmann::json(nullptr);
  }
  if (!settingsOf(readBackupFile(dataFolder)).folder.empty()) {
    const auto result = backupNow(dataFolder);
    if (const auto* written = std::get_if<BackupWritten>(&result)) {
      note["file"] = platform::utf8(written->file.filename());
    } else {
      const auto& failed = std::get<BackupFault>(result);
      note["failure"] = {{"reason", reasonCode(failed.reason)}, {"detail", failed.detail}};
    }
  }
  (void)updateBackupFile(dataFolder, [&](nlohmann::json& file) { file["update"] = note; });
}

}  // namespace host
