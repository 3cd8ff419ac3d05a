/*
 * Makes backups through one serialised path and keeps their settings and last outcome in
 * backup.json, from which the status and the warnings are worked out. A detached thread polls for
 * changed books and a present folder and calls backupNow, as a request or a coming update does.
 * Two locks order the work: one is held for a whole backup or tidying, the other briefly around
 * each access to backup.json. Where both are needed the run lock comes first, so a change callback
 * must not start a backup.
 */
#include "backup.h"

#include "document_store.h"
#include "fault_injection.h"
#include "history.h"
#include "history_pruning.h"
#include "live_state.h"
#include "platform/backup_places.h"
#include "platform/links.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace host {

// Wall-clock time, so setting the PC's clock moves the ages, the quiet time and the retry time
// worked out from it.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- settings and status ---------------------------------------------------------------

namespace {

// Guards backup.json from read to write. It is not recursive: code that already holds it must use
// readBackupFileLocked.
std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

// Held for a whole backup and for tidying, so that the removal of left temporaries cannot meet a
// backup of this process halfway.
std::mutex& runMutex() {
  static std::mutex m;
  return m;
}

// The caller holds fileMutex. Parsing without exceptions yields a discarded value for broken text,
// which is no object, so a missing file, bad JSON and a bare array all come back as {}.
nlohmann::json readBackupFileLocked(const fs::path& dataFolder) {
  std::string text;
  if (platform::readWholeFile(dataFolder / fs::path(kBackupSettingsFileName), text)) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// A missing key or a non-integer such as 30.5 or "30" gives the fallback. Clamping is done in 64
// bits before the cast, so 5000000000 becomes the upper limit and does not wrap.
int intAt(const nlohmann::json& j, const char* key, const KeepLimit& limit) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return limit.fallback;
  return static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), limit.low, limit.high));
}

nlohmann::json limitJson(const KeepLimit& limit) {
  return {{"min", limit.low}, {"max", limit.high}, {"default", limit.fallback}};
}

// The place a folder lies on, for "E:\ USB" beside the time of a backup.
nlohmann::json placeOf(const fs::path& folder) {
  std::optional<platform::BackupPlace> best;
  for (auto& place : platform::backupPlaces(platform::getEnv)) {
    for (fs::path p = folder;; p = p.parent_path()) {
      if (platform::pathsEqualIgnoringCase(withoutTrailingSeparator(p), withoutTrailingSeparator(place.path))) {
        if (!best || place.path.native().size() > best->path.native().size()) best = place;
        break;
      }
      // A root is its own parent, and a relative path ends up empty; without this test the walk
      // upwards would not end.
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

// Accepts whatever the file holds: a folder of the wrong type counts as none chosen, and the keep
// numbers are brought into range here, at reading, not when they are stored.
BackupSettings settingsOf(const nlohmann::json& file) {
  BackupSettings settings;
  if (auto it = file.find("folder"); it != file.end() && it->is_string()) settings.folder = it->get<std::string>();
  settings.rule.days = intAt(file, "keepDays", kKeepDaysLimit);
  settings.rule.months = intAt(file, "keepMonths", kKeepMonthsLimit);
  return settings;
}

// The lock spans read, change and write, so two changes at once cannot lose one another. `change`
// runs under it and must not call readBackupFile or updateBackupFile, which would wait for the
// same lock. The result is an error text, or nullopt when written.
std::optional<std::string> updateBackupFile(const fs::path& dataFolder,
                                            const std::function<void(nlohmann::json&)>& change) {
  std::lock_guard<std::mutex> lock(fileMutex());
  nlohmann::json file = readBackupFileLocked(dataFolder);
  change(file);
  // Invalid UTF-8 in a value is replaced; the default handler would throw here.
  const std::string text = file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (faultOn(Fault::SettingsInPlace)) {
    std::string_view step;
    if (const auto ec = platform::writeFileDurably(dataFolder / fs::path(kBackupSettingsFileName), text,
                                                   platform::CreateMode::Truncate, platform::FileKind::Document, step))
      return platform::errorText(ec);
    return std::nullopt;
  }
  return replaceDocument(dataFolder, kBackupSettingsFileName, text);
}

// Works from a single reading of backup.json, so the settings, the last backup and the failure
// belong together even if a backup ends meanwhile.
nlohmann::json backupStatus(const fs::path& dataFolder, std::int64_t atMs) {
  const nlohmann::json file = readBackupFile(dataFolder);
  const BackupSettings settings = settingsOf(file);
  nlohmann::json status = {{"folder", settings.folder},
                           {"keepDays", settings.rule.days},
                           {"keepMonths", settings.rule.months},
                           {"keepLimits", {{"keepDays", limitJson(kKeepDaysLimit)}, {"keepMonths", limitJson(kKeepMonthsLimit)}}},
                           {"dataFolder", platform::utf8(fs::absolute(dataFolder))},
                           {"now", atMs}};
  const auto last = file.find("last");
  const bool hasLast = last != file.end() && last->is_object();
  status["last"] = hasLast ? *last : nlohmann::json(nullptr);
  const auto failure = file.find("failure");
  status["failure"] = failure != file.end() && failure->is_object() ? *failure : nlohmann::json(nullptr);
  // The note of an update is passed on until its "seen" flag is set.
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
      const std::uint64_t lastBytes = hasLast ? last->value("bytes", std::uint64_t{0}) : 0;
      // Room is wanted for the last backup plus a tenth, or for the floor if that is more: after
      // 500,000,000 bytes, 550,000,000 must be free unless the floor is higher. If the space
      // cannot be measured, the state stays "ok".
      if (!platform::spaceOf(folder, free, total) && free < std::max<std::uint64_t>(lastBytes + lastBytes / 10, kBackupFreeFloor))
        folderState = "full";
    }
  }
  status["folderState"] = folderState;
  const std::int64_t lastAt = hasLast ? last->value("at", std::int64_t{0}) : 0;
  status["ageMs"] = hasLast ? nlohmann::json(atMs - lastAt) : nlohmann::json(nullptr);
  // What cannot be missed on the dashboard. No books, nothing to lose yet.
  nlohmann::json warnings = nlohmann::json::array();
  if (platform::exists(dataFolder / fs::path(kStateFileName))) {
    // The states "unset", "missing" and "full" serve as warning codes as they are.
    if (folderState != "ok") warnings.push_back(folderState);
    // Three days are 259,200,000 ms; the warning starts beyond that, or at once when there is no
    // backup yet.
    if (!hasLast || atMs - lastAt > 3LL * 24 * 3600 * 1000) warnings.push_back("stale");
    const std::int64_t failedAt = status["failure"].is_object() ? status["failure"].value("at", std::int64_t{0}) : 0;
    if (failedAt > lastAt) warnings.push_back("failed");
  }
  status["warnings"] = warnings;
  return status;
}

// Settings are read after the lock is taken, so a call that waited uses the folder chosen by then.
// Having no folder is returned to the caller but not recorded as a failure.
std::variant<BackupWritten, BackupFault> backupNow(const fs::path& dataFolder) {
  std::lock_guard<std::mutex> lock(runMutex());
  const BackupSettings settings = settingsOf(readBackupFile(dataFolder));
  if (settings.folder.empty()) return fault(BackupReason::NoFolder, "no backup folder is chosen");
  const fs::path folder = pathFromUtf8(settings.folder);
  const std::int64_t started = nowMs();
  auto result = writeBackupInBackground(dataFolder, folder, settings.rule, started);
  const std::int64_t tookMs = nowMs() - started;
  if (auto* written = std::get_if<BackupWritten>(&result)) {
    // Looked up before updateBackupFile, so that backup.json is not locked while the places are
    // listed and compared.
    const nlohmann::json place = placeOf(folder);
    (void)updateBackupFile(dataFolder, [&](nlohmann::json& file) {
      // The "revision" is what booksDifferFrom compares after a restart. A success also erases
      // "failure", while a failure leaves "last" alone, so the age still counts from the last good
      // backup.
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
      file["failure"] = {{"at", started}, {"reason", reasonCode(failed.reason)}, {"detail", failed.detail}};
    });
  }
  return result;
}

// ---- the schedule ------------------------------------------------------------------------

namespace {

// Digits only: "250" grows as 2, 25, 250, while "5s" or "-1" gives the fallback.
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
  if (!platform::exists(dataFolder / fs::path(kStateFileName))) return false;
  const auto last = file.find("last");
  if (last == file.end() || !last->is_object()) return true;
  const std::string revision = last->value("revision", std::string{});
  if (revision.empty()) return true;
  // Anything but NotModified counts as a difference, a failed read included, so doubt leads to a
  // backup attempt and not to a skipped one.
  return readState(dataFolder, revision).outcome != StateRead::Outcome::NotModified;
}

void runSchedule(const std::function<fs::path()>& dataFolderOf) {
  const auto poll = std::chrono::milliseconds(envMs("SAWMILL_BACKUP_POLL_MS", 5000));
  const std::int64_t quietMs = envMs("SAWMILL_BACKUP_QUIET_MS", 120000);
  const std::int64_t retryMs = envMs("SAWMILL_BACKUP_RETRY_MS", 600000);
  // `dirty` stays set until a backup succeeds. `wasThere` starts true, so a folder present at the
  // first look does not count as come back.
  bool known = false, dirty = false, wasThere = true;
  // Taken before the first look, so a change made in between still shows as a different count;
  // what changed earlier is found by comparing revisions.
  std::uint64_t seen = booksChanges().count;
  try {
    tidyBackupFolder(dataFolderOf());
  } catch (...) {
    // Done again before the next backup.
  }
  std::int64_t retryAt = 0;
  for (;;) {
    // Sleeping at the top makes each `continue` below wait a full poll as well.
    std::this_thread::sleep_for(poll);
    try {
      const fs::path dataFolder = dataFolderOf();
      const nlohmann::json file = readBackupFile(dataFolder);
      if (!known) {
        dirty = booksDifferFrom(dataFolder, file);
        known = true;
      }
      if (booksChanges().count != seen) dirty = true;
      const BackupSettings settings = settingsOf(file);
      if (settings.folder.empty()) {
        wasThere = true;
        continue;
      }
      std::error_code ec;
      const bool there = fs::is_directory(pathFromUtf8(settings.folder), ec);
      // True for a single look, since wasThere is updated next. If the backup made then fails,
      // later attempts follow the ordinary rules.
      const bool cameBack = there && !wasThere;
      wasThere = there;
      if (!there || !dirty) continue;
      const std::int64_t now = nowMs();
      const auto last = file.find("last");
      // Compares local calendar days, not 24 hours: after a backup at 23:50 another may follow at
      // 00:10. One made on request counts too.
      const bool today = last != file.end() && last->is_object() &&
                         platform::localDayNumber(last->value("at", std::int64_t{0})) == platform::localDayNumber(now);
      const bool quiet = now - booksChanges().lastMs >= quietMs;
      if (!cameBack && (today || !quiet || now < retryAt)) continue;
      // Read before the backup starts, so that a change made while it runs is not lost: with 7
      // before and 8 after, `dirty` stays true and the next due backup takes it in.
      const std::uint64_t before = booksChanges().count;
      const auto result = backupNow(dataFolder);
      if (std::holds_alternative<BackupWritten>(result)) {
        seen = before;
        dirty = booksChanges().count != before;
        retryAt = 0;
      } else {
        retryAt = nowMs() + retryMs;
      }
    } catch (...) {
      // Tried again at the next look.
    }
  }
}

}  // namespace

// Waits for a running backup to end. With no folder, an unusable path or a missing folder it
// quietly does nothing.
void tidyBackupFolder(const fs::path& dataFolder) {
  std::lock_guard<std::mutex> lock(runMutex());
  const BackupSettings settings = settingsOf(readBackupFile(dataFolder));
  if (settings.folder.empty() || unusablePathText(settings.folder)) return;
  const fs::path folder = pathFromUtf8(settings.folder);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) removeLeftTemporaries(folder, dataFolder);
}

// The thread is not joined and its loop has no exit, so whatever the callable refers to must live
// as long as the process. Each call starts another loop.
void startBackups(std::function<fs::path()> dataFolder) {
  std::thread([dataFolder = std::move(dataFolder)] { runSchedule(dataFolder); }).detach();
}

// Problems go into the note, not back to the caller. The local version is kept first, so it does
// not depend on the backup folder being reachable.
void keepBooksBeforeUpdate(const fs::path& dataFolder) {
  if (!platform::exists(dataFolder / fs::path(kStateFileName))) return;
  nlohmann::json note = {{"at", nowMs()}, {"seen", false}};
  {
    // This lock covers just the keeping of the version and is released before backupNow, so
    // document writers need not wait for the backup drive.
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
