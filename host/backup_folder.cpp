/*
 * Checks a folder chosen for backups, writes a backup into it and thins out the older ones there.
 * A backup is made in memory from a snapshot of the books, written under a temporary name, read
 * back and compared by digest, and only then renamed to its final name, so a file with a backup's
 * name has passed that comparison. File writes, reads, renames and removals go through a
 * BackupDisk, while looking at folders and links uses the file system directly. Temporary names
 * carry a tag of this PC and data folder, by which a later run knows its own leftovers from those
 * of others sharing the folder.
 */
#include "backup_folder.h"

#include "backup_content.h"
#include "live_state.h"
#include "platform/links.h"
#include "platform/platform.h"
#include "sha256.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

namespace host {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Gives 16 hex digits, zero-padded, which with the closing NUL fill the 17 characters. The
// generator is shared by all threads and changes with each draw, hence the lock.
std::string randomHex() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}() ^
                                   static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::lock_guard<std::mutex> lock(mutex);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// The digest of bytes in memory, a piece at a time with rests between.
Sha256Digest pacedSha256(std::string_view bytes) {
  Pacer pacer;
  Sha256 hash;
  for (std::size_t at = 0; at < bytes.size(); at += kBackupPiece) {
    // No rest before the first piece, so bytes that fit in one piece are hashed without a pause.
    if (at > 0) pacer.rest();
    hash.update(bytes.substr(at, kBackupPiece));
  }
  return hash.finish();
}

}  // namespace

// The same PC and data folder give the same tag on each run, which is what lets
// removeLeftTemporaries recognise files from an earlier run. A data folder at another path, or a
// changed computer name, gives another tag; files under the old one then wait out the day like a
// stranger's. A name variable that is not set is simply left out of the hashed text.
std::string backupWriterTag(const fs::path& dataFolder) {
  std::error_code ignored;
  std::string who = platform::utf8(fs::absolute(dataFolder, ignored));
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"})
    if (const auto value = platform::getEnv(name)) who += "\n" + platform::utf8(fs::path(*value));
  return sha256Hex(who).substr(0, 16);
}

void removeLeftTemporaries(const fs::path& folder, const fs::path& dataFolder, BackupDisk& disk) {
  // This PC's own backups on their way are left by one cut short (one is
  // written at a time, never while this runs); a folder check's test file
  // may be on its way beside a backup, and another PC may be writing one of
  // its own to a shared folder right now, so those go once a day old.
  const std::string own = backupWriterTag(dataFolder);
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // Files are gathered first and removed after the walk, so the folder is not changed by this code
  // while it is being listed.
  std::vector<fs::path> left;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a link is skipped rather than followed to a
    // file elsewhere.
    if (!fs::is_regular_file(it->symlink_status(ignored))) continue;
    const std::string name = platform::utf8(it->path().filename());
    if (!isTemporaryBackupName(name)) continue;
    if (temporaryBackupOwner(name) == own && !isFolderCheckName(name)) {
      left.push_back(it->path());
      continue;
    }
    const auto written = fs::last_write_time(it->path(), ignored);
    // A file whose time cannot be read stays, since its age is unknown.
    if (!ignored && written < dayAgo) left.push_back(it->path());
  }
  // A leftover that cannot be removed does not stop the backup; the next run finds it again.
  for (const auto& file : left) (void)disk.remove(file);
}

// Going through char8_t makes the path read the bytes as UTF-8. From plain char, Windows would
// read them in the system's code page and garble names outside ASCII.
fs::path pathFromUtf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

namespace {

bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one. For
    // example 0xC3 0xA9 has n = 2, the mask 0x7f >> 2 = 0x1f leaves 3, and the second byte makes
    // it (3 << 6) | 0x29 = 0xE9. A two-byte lead below 0xC2 would encode a value that fits in one
    // byte.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xc2)) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 0x2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Refuses values written longer than needed, values past the last code point 0x10FFFF, and the
    // surrogates 0xD800 to 0xDFFF, which UTF-8 does not allow.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n;
  }
  return true;
}

}  // namespace

// Returns nothing when the text can be used, otherwise the first problem found. Positions in the
// messages are byte offsets counted from 0, not characters.
std::optional<BackupFault> unusablePathText(std::string_view text) {
  const auto bad = [&](std::string why) { return fault(BackupReason::BadName, "no file can be named so: " + why); };
  if (!isUtf8(text)) return bad("not UTF-8 text");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return bad("a NUL byte at " + std::to_string(i));
    if (c < 0x20 || c == 0x7f) return bad("a control character at " + std::to_string(i));
#ifdef _WIN32
    // A colon is accepted only at offset 1, where it follows a drive letter as in "C:\Backup".
    if (std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos || (c == ':' && i != 1))
      return bad(std::string("the character ") + static_cast<char>(c) + " at " + std::to_string(i));
#endif
  }
#ifdef _WIN32
  for (std::string_view device : {"\\\\?\\", "\\\\.\\", "//?/", "//./"})
    if (text.substr(0, device.size()) == device) return bad("a device path");
#endif
  return std::nullopt;
}

fs::path withoutTrailingSeparator(const fs::path& folder) {
  fs::path p = folder.lexically_normal();
  // After normalising, "/mnt/usb/" has an empty file name and becomes "/mnt/usb". A bare root such
  // as "/" or "C:\" has no relative part and keeps its separator, without which "C:" would mean
  // the drive's current folder.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

namespace {

// Whether `path` is `folder` or lies below it, by their text.
bool isWithin(const fs::path& path, const fs::path& folder) {
  // Climbs from the path to its root and compares whole paths at each step, so "/data2" does not
  // count as within "/data", as a comparison of prefixes would have it. The root is its own parent
  // and a relative path ends up empty; either ends the climb.
  for (fs::path p = path;; p = p.parent_path()) {
    if (platform::pathsEqualIgnoringCase(p, folder)) return true;
    if (p == p.parent_path() || p.empty()) return false;
  }
}

// The folder the path really is, every link on the way followed, judged
// against the data folder as it really is: a link to a folder inside the
// data folder (or one of its parents being such a link) is inside it.
std::optional<BackupFault> reallyInside(const fs::path& folder, const fs::path& dataFolder) {
  std::error_code ec, dataEc;
  const fs::path real = fs::canonical(folder, ec);
  const fs::path data = fs::canonical(dataFolder, dataEc);
  // canonical needs the folder to exist, so callers first make sure that it does.
  if (ec) return faultFrom(ec, "open", folder);
  if (dataEc) return std::nullopt;  // no data folder yet: nothing can lie in it
  if (isWithin(real, data))
    return fault(BackupReason::InsideDataFolder,
                 platform::utf8(folder) + " is " + platform::utf8(real) + ", inside " + platform::utf8(data));
  return std::nullopt;
}

}  // namespace

// ---- the disk ----------------------------------------------------------------

std::error_code BackupDisk::create(const fs::path& file, std::string_view bytes) {
  // Only the first piece creates the file, and exclusively, so an existing file is not written
  // over. The later pieces go in at their offsets. After an error a partly written file may
  // remain, and the caller has to remove it.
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

// Must fail with file_exists when the target is there: writeBackup relies on that to move on to
// the next serial.
std::error_code BackupDisk::rename(const fs::path& from, const fs::path& to) { return platform::renameNoReplace(from, to); }

std::error_code BackupDisk::remove(const fs::path& file) {
  std::error_code ec;
  platform::removeFile(file, ec);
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
  // Comes before the checks whose messages quote the path, and before anything is asked of the
  // disk.
  if (given.native().find(fs::path::value_type{0}) != fs::path::string_type::npos)
    return fault(BackupReason::BadName, "no file can be named so: a NUL byte");
  if (given.empty() || !given.is_absolute())
    return fault(BackupReason::NotAbsolute, "not a full path: " + platform::utf8(given));
  if (given.native().size() > kBackupFolderLimit)
    return fault(BackupReason::TooLong, "longer than " + std::to_string(kBackupFolderLimit) + " characters");
  // Both paths lose their trailing separator, because isWithin compares them as text. This first
  // comparison needs no existing folder; reallyInside repeats it with links resolved once the
  // folder is known to exist.
  const fs::path folder = withoutTrailingSeparator(given);
  std::error_code ec;
  const fs::path data = withoutTrailingSeparator(fs::absolute(dataFolder, ec));
  if (isWithin(folder, data))
    return fault(BackupReason::InsideDataFolder, platform::utf8(folder) + " is inside " + platform::utf8(data));
  if (platform::isLink(folder)) return fault(BackupReason::Link, platform::utf8(folder) + " is a link");
  const auto status = fs::status(folder, ec);
  // A missing folder is let through here to get its own message below; other errors, such as a
  // drive that denies access, are reported as they are.
  if (ec && platform::faultOf(ec) != platform::Fault::NotFound) return faultFrom(ec, "open", folder);
  if (ec || !fs::exists(status)) return fault(BackupReason::NotFound, "no folder " + platform::utf8(folder));
  if (!fs::is_directory(status)) return fault(BackupReason::NotAFolder, platform::utf8(folder) + " is a file");
  if (auto inside = reallyInside(folder, dataFolder)) return inside;

  // The real test: a file of the host's own name written, flushed, read
  // back and removed, as a backup will be.
  const fs::path probe = folder / fs::path(temporaryBackupName(backupWriterTag(dataFolder) + "-" + randomHex(), true));
  // The text is 45 bytes long and is doubled until it has at least 4096, which gives 5760. The
  // random part makes a stale or foreign file's contents differ from it.
  std::string bytes = "sawmill backup folder check " + randomHex() + "\n";
  while (bytes.size() < 4096) bytes += bytes;
  if (const auto failed = disk.create(probe, bytes)) {
    (void)disk.remove(probe);
    return faultFrom(failed, "write", probe);
  }
  std::string back;
  const auto readFailed = disk.read(probe, back);
  // Removed before either result is looked at, so that a failed read or a mismatch does not leave
  // the test file behind.
  const auto removeFailed = disk.remove(probe);
  if (readFailed) return faultFrom(readFailed, "read", probe);
  if (back != bytes) return fault(BackupReason::VerifyFailed, "the test file read back differs: " + platform::utf8(probe));
  if (removeFailed) return faultFrom(removeFailed, "remove", probe);
  std::uint64_t free = 0;
  // If the free space cannot be found out, the folder is still accepted; only a known shortage
  // refuses it.
  if (!disk.freeSpace(folder, free) && free < kBackupFreeFloor)
    return fault(BackupReason::Full, platform::utf8(folder) + ": " + std::to_string(free / 1024) + " KB free");
  return std::nullopt;
}

// Sorted with the oldest first. A folder that cannot be listed gives an empty list, and an error
// midway ends it early, so the result is no proof that the folder holds no more backups.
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
  std::sort(out.begin(), out.end(), [](const OwnBackup& a, const OwnBackup& b) { return backupIsOlder(a.name, b.name); });
  return out;
}

// ---- writing ------------------------------------------------------------------------

std::variant<BackupWritten, BackupFault> writeBackup(const fs::path& dataFolder, const fs::path& given,
                                                     const KeepRule& rule, std::int64_t atMs, BackupDisk& disk) {
  const fs::path folder = withoutTrailingSeparator(given);
  std::error_code ec;
  if (platform::isLink(folder)) return fault(BackupReason::Link, platform::utf8(folder) + " is a link");
  const auto status = fs::status(folder, ec);
  if (ec && platform::faultOf(ec) != platform::Fault::NotFound) return faultFrom(ec, "open", folder);
  if (ec || !fs::exists(status)) return fault(BackupReason::NotFound, "no folder " + platform::utf8(folder));
  if (!fs::is_directory(status)) return fault(BackupReason::NotAFolder, platform::utf8(folder) + " is a file");
  // A link on the way may have been turned since the folder was chosen.
  if (auto inside = reallyInside(folder, dataFolder)) return std::move(*inside);

  // Everything below works from this one snapshot, so the revision reported at the end belongs to
  // the books that were written, even if they are saved again meanwhile.
  const StateSnapshot snapshot = snapshotState(dataFolder);
  if (snapshot.error) return fault(BackupReason::BooksUnreadable, *snapshot.error);
  if (snapshot.bytes.empty()) return fault(BackupReason::NoBooks, "there are no books yet");
  auto made = makeBackupContent(dataFolder, snapshot.bytes);
  if (auto* failed = std::get_if<BackupFault>(&made)) return std::move(*failed);
  BackupContent& content = std::get<BackupContent>(made);

  std::uint64_t free = 0;
  // Asked only now because the size is known once the pictures are inside. The floor is required
  // on top of the backup, while the message names the backup's size alone, in whole MiB plus one:
  // 2.5 MiB reads as 3.
  if (!disk.freeSpace(folder, free) && free < content.bytes.size() + kBackupFreeFloor)
    return fault(BackupReason::Full, platform::utf8(folder) + ": " + std::to_string(free / kMiB) + " MB free, " +
                                         std::to_string(content.bytes.size() / kMiB + 1) + " MB needed");
  removeLeftTemporaries(folder, dataFolder, disk);

  const Sha256Digest hash = pacedSha256(content.bytes);
  const fs::path temporary = folder / fs::path(temporaryBackupName(backupWriterTag(dataFolder) + "-" + randomHex()));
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
      // An empty piece means the end of the file. A file longer than what was written also ends
      // the loop, so one that keeps growing cannot hold it here.
      if (piece.empty() || length > content.bytes.size()) break;
      back.update(piece);
      length += piece.size();
      pacer.rest();
    }
    // The length is compared as well as the digest, since the loop may have stopped early on a
    // file that is too long.
    if (length != content.bytes.size() || back.finish() != hash) {
      (void)disk.remove(temporary);
      return fault(BackupReason::VerifyFailed, "the file read back differs from what was written: " + platform::utf8(temporary));
    }
  }
  BackupName name{businessSlug(content.business), platform::localTime(atMs), 0};
  fs::path target;
  // Serials 0 to 99 are tried, so a backup made at the same local time and for the same business
  // gets a name of its own. When 99 is taken too, the temporary file is removed and the backup
  // fails.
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
  written.revision = snapshot.etag;
  written.bytes = content.bytes.size();
  written.atMs = atMs;
  written.pictures = content.pictures;
  written.missingPictures = content.missingPictures;
  // Older backups go only after the new one has its final name, so a failed backup costs none of
  // them.
  for (const auto& file : backupsToRemove(listOwnBackups(folder), platform::localTime(atMs), rule)) {
    // The backup just written stays even if the rule picks it, as it could when the clock was set
    // back and older files carry later times.
    if (file == target) continue;
    // A file that cannot be removed is left out of the list, and the backup still counts as
    // written.
    if (!disk.remove(file)) written.removed.push_back(file);
  }
  return written;
}

// Blocks the caller until the backup is done. The separate thread exists because
// becomeBackgroundThread acts on the thread that calls it, and the caller's should stay as it is.
std::variant<BackupWritten, BackupFault> writeBackupInBackground(const fs::path& dataFolder, const fs::path& folder,
                                                                 const KeepRule& rule, std::int64_t atMs) {
  std::variant<BackupWritten, BackupFault> result = BackupFault{};
  std::thread worker([&] {
    platform::becomeBackgroundThread();
    // An exception leaving a thread's function would end the whole program, so it is turned into a
    // fault here.
    try {
      result = writeBackup(dataFolder, folder, rule, atMs);
    } catch (const std::exception& e) {
      result = BackupFault{BackupReason::Failed, e.what()};
    }
  });
  // The worker writes to result by reference, so it must have finished before result is read or
  // goes out of scope.
  worker.join();
  return result;
}

}  // namespace host
