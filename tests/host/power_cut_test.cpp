// Power cuts at every step of the write path. A workload of whole saves,
// patches, folds (one with changes arriving meanwhile), earlier versions
// kept and pruned, a picture and account writes runs once on a real data
// folder while the simulated disk records every step the file layer takes.
// Then, for a cut after each step and in each way a disk may lose what was
// not flushed, the disk's image is written out and the program's own
// start-up runs on it, and what it finds must hold:
//
//  - the books read (state.json and the journal), and are exactly those of
//    the last change whose reply went out, or of the change under way at
//    the cut: never older, never a mix of two, no change applied twice;
//  - the account reads, likewise;
//  - every earlier version kept reads whole;
//  - every picture the books name is there, whole;
//  - and the books go on: a change applies to what was found.
//
// A backup written to a folder beside the data folder is cut the same way:
// after any step, the folder holds the host's own backups whole or not at
// all (a temporary file may stay behind), and nothing else of the host's.
//
// Every step is cut, in every way; where a way chooses (which names are
// undone, where a tail tears) the choices come from a fixed seed, printed
// with the result; SAWMILL_CUT_SEED=<n> replays another. Images that come
// out the same are checked once.
#include "backup.h"
#include "document_store.h"
#include "history.h"
#include "history_pruning.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"
#include "platform/file_events.h"
#include "revisions.h"
#include "server.h"
#include "simulated_disk.h"
#include "test_support.h"

#ifdef SAWMILL_FAULTS
#include "fault_injection.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using host::json;
using simulated::Bytes;
using simulated::CutWay;
using simulated::Names;

// A change to one document: the steps it spans in the record, and the
// document before and after it.
struct Change {
  std::size_t begin = 0, end = 0;
  json before, after;
};

struct Record {
  std::vector<simulated::Step> steps;
  std::vector<Change> books, account, backupSettings;
  std::map<std::string, std::string> pictures;  // name -> bytes
};

class Workload {
 public:
  explicit Workload(const fs::path& folder) : folder_(folder), recorder_(folder) {}

  Record run() {
    host::setFoldPolicy({std::chrono::hours(1), 1000000});
    host::platform::setFileEvents(&recorder_);
    try {
      steps();
    } catch (...) {
      host::platform::setFileEvents(nullptr);
      throw;
    }
    host::waitForPruning();
    host::platform::setFileEvents(nullptr);
    record_.steps = recorder_.steps();
    return std::move(record_);
  }

 private:
  void steps() {
    save(R"({"settings":{"name":"করাত কল"},"sales":[],"stock":{"teak":10}})");
    for (int i = 0; i < 3; ++i)
      patch(R"([{"op":"add","path":"/sales/-","value":{"id":"s)" + std::to_string(i) + R"(","qty":)" +
            std::to_string(i + 1) + "}}]");
    // One patch of many operations, long enough to span sectors.
    std::string many = "[";
    for (int i = 0; i < 12; ++i)
      many += std::string(i ? "," : "") + R"({"op":"add","path":"/sales/-","value":{"id":"m)" + std::to_string(i) +
              R"(","note":"একটি লম্বা বিবরণ যাতে পরিবর্তনটি কয়েকটি সেক্টর জুড়ে থাকে"}})";
    patch(many + R"(,{"op":"replace","path":"/stock/teak","value":4}])");
    fold();
    patch(R"([{"op":"remove","path":"/sales/0"}])");
    patch(R"([{"op":"add","path":"/stock/sal","value":7}])");
    // A fold while changes arrive: they stay in the journal after its point.
    fold([&] {
      patch(R"([{"op":"replace","path":"/stock/sal","value":8}])");
      patch(R"([{"op":"add","path":"/late","value":true}])");
    });
    patch(R"([{"op":"add","path":"/afterFold","value":1}])");
    // A picture, then the books name it.
    const auto picture = host::storePicture(folder_, std::string(3000, '\x55') + "picture");
    ASSERT_FALSE(picture.error) << *picture.error;
    record_.pictures[picture.name] = std::string(3000, '\x55') + "picture";
    patch(R"([{"op":"add","path":"/logo","value":")" + picture.name + R"("}])");
    account(R"({"users":[{"name":"মালিক","pin":"1234"}]})");
    account(R"({"users":[{"name":"মালিক","pin":"4321"}]})");
    // The backup's settings, chosen and then changed: a cut must never
    // forget the folder (the schedule would stop).
    backupSettings("E:\\হিসাব ব্যাকআপ");
    backupSettings("F:\\backup");
    // Whole saves past the number of versions kept: the oldest are pruned.
    for (std::size_t i = 0; i <= host::kRecentVersions + 1; ++i) {
      json next = current_;
      next["saves"] = i;
      save(next.dump());
      if (i == 3) patch(R"([{"op":"add","path":"/between","value":"saves"}])");
    }
    patch(R"([{"op":"add","path":"/last","value":[1,2,3]}])");
    fold();
    patch(R"([{"op":"remove","path":"/last/0"}])");
  }

  host::HistoryClock clock() {
    // A minute between saves, so that days and order are as in real use.
    return {[this] { return std::int64_t{1772366400000} + 60000 * static_cast<std::int64_t>(++tick_); },
            [](std::int64_t ms) { return ms / 86400000; }};
  }

  void save(const std::string& text) {
    Change c{recorder_.count(), 0, current_, json::parse(text)};
    const auto r = host::storeState(folder_, text, std::nullopt, clock());
    ASSERT_EQ(r.outcome, host::StoreResult::Outcome::Stored) << r.error;
    c.end = recorder_.count();
    current_ = c.after;
    record_.books.push_back(std::move(c));
    host::waitForPruning();
  }

  void patch(const std::string& text) {
    const json operations = json::parse(text);
    Change c{recorder_.count(), 0, current_, current_};
    host::PatchUndo undo;
    ASSERT_FALSE(host::applyJsonPatch(c.after, operations, undo));
    const auto r = host::applyStatePatch(folder_, operations, host::readState(folder_, std::nullopt).etag);
    ASSERT_EQ(r.outcome, host::PatchResult::Outcome::Applied) << r.error;
    c.end = recorder_.count();
    current_ = c.after;
    record_.books.push_back(std::move(c));
  }

  void fold(const std::function<void()>& meanwhile = {}) {
    const auto error = host::foldState(folder_, clock(), meanwhile);
    ASSERT_FALSE(error) << *error;
    host::waitForPruning();
  }

  void backupSettings(const std::string& folder) {
    Change c{recorder_.count(), 0, settings_, nullptr};
    const auto error = host::updateBackupFile(folder_, [&](nlohmann::json& file) { file["folder"] = folder; });
    ASSERT_FALSE(error) << *error;
    c.end = recorder_.count();
    c.after = json::parse(testing_support::readFile(folder_ / "backup.json"));
    settings_ = c.after;
    record_.backupSettings.push_back(std::move(c));
  }

  void account(const std::string& text) {
    Change c{recorder_.count(), 0, account_, json::parse(text)};
    const auto r = host::storeDocument(folder_, "account.json", text, std::nullopt, false, clock());
    ASSERT_EQ(r.outcome, host::StoreResult::Outcome::Stored) << r.error;
    c.end = recorder_.count();
    account_ = c.after;
    record_.account.push_back(std::move(c));
  }

  fs::path folder_;
  simulated::Recorder recorder_;
  Record record_;
  json current_ = nullptr, account_ = nullptr, settings_ = nullptr;
  int tick_ = 0;
};

// What a document may be after a cut when `played` steps reached the cache:
// the last change done, or the change under way.
std::vector<json> allowed(const std::vector<Change>& changes, std::size_t played) {
  json done = nullptr;
  for (const auto& c : changes) {
    if (c.end <= played) {
      done = c.after;
    } else if (c.begin < played) {
      return {c.before, c.after};
    } else {
      break;
    }
  }
  return {done};
}

std::string shown(const std::vector<json>& values) {
  std::string text;
  for (const auto& v : values) text += "\n    " + v.dump().substr(0, 300);
  return text;
}

// The program's start-up on the image, and what it must find. Returns what
// does not hold, or nothing.
std::optional<std::string> checkStartUp(const fs::path& folder, const Record& record, std::size_t played) {
  host::tidyDataFolder(folder);
  const auto read = host::readState(folder, std::nullopt);
  if (read.outcome != host::StateRead::Outcome::Read) return "the books do not read: " + read.error;
  const auto books = host::parseJsonValue(read.bytes);
  if (!books) return "the books are not JSON";
  const auto wantBooks = allowed(record.books, played);
  if (std::find(wantBooks.begin(), wantBooks.end(), *books) == wantBooks.end())
    return "the books are\n    " + books->dump().substr(0, 300) + "\n  where they may be only" + shown(wantBooks);

  std::string accountText;
  if (auto error = host::readDocument(folder, "account.json", "null", accountText)) return *error;
  const auto account = host::parseJsonValue(accountText);
  const auto wantAccount = allowed(record.account, played);
  if (!account || std::find(wantAccount.begin(), wantAccount.end(), *account) == wantAccount.end())
    return "the account is " + accountText.substr(0, 200) + " where it may be only" + shown(wantAccount);

  for (const auto& version : host::listVersions(folder)) {
    std::string bytes;
    if (host::platform::readWholeFile(version.file, bytes) || !host::parseJsonValue(bytes))
      return "the earlier version " + version.id + " does not read whole";
  }
  // Every version kept by a change whose reply went out is still there,
  // unless a later step pruned it: a restore it kept can be undone.
  for (std::size_t i = 0; i < played; ++i) {
    const auto& step = record.steps[i];
    if (step.kind != simulated::Step::Kind::Linked || step.other.rfind("history/", 0) != 0) continue;
    const auto by = std::find_if(record.books.begin(), record.books.end(),
                                 [&](const Change& c) { return c.begin <= i && i < c.end; });
    if (by == record.books.end() || by->end > played) continue;
    const bool pruned = std::any_of(record.steps.begin() + static_cast<std::ptrdiff_t>(i), record.steps.begin() +
                                    static_cast<std::ptrdiff_t>(played), [&](const simulated::Step& later) {
                                      return later.kind == simulated::Step::Kind::Removed && later.path == step.other;
                                    });
    if (!pruned && !fs::exists(folder / step.other)) return "the earlier version " + step.other + " kept by an acknowledged save is gone";
  }

  // The backup's settings read, and are those last written or being written.
  json settings = nullptr;
  if (fs::exists(folder / "backup.json")) {
    const auto parsed = host::parseJsonValue(testing_support::readFile(folder / "backup.json"));
    if (!parsed) return "backup.json does not read";
    settings = *parsed;
  }
  const auto wantSettings = allowed(record.backupSettings, played);
  if (std::find(wantSettings.begin(), wantSettings.end(), settings) == wantSettings.end())
    return "backup.json is " + settings.dump() + " where it may be only" + shown(wantSettings);

  std::set<std::string> named;
  host::collectPictureNames(read.bytes, named);
  for (const auto& name : named) {
    std::string bytes;
    const auto stored = record.pictures.find(name);
    if (host::platform::readWholeFile(folder / fs::path(name), bytes) || stored == record.pictures.end() ||
        bytes != stored->second)
      return "the books name " + name + ", which is not there whole";
  }

  // The books go on from what was found.
  if (books->is_object()) {
    const auto r = host::applyStatePatch(folder, json::parse(R"([{"op":"add","path":"/afterCut","value":1}])"), read.etag);
    if (r.outcome != host::PatchResult::Outcome::Applied) return "a change after the cut does not apply: " + r.error;
  }
  return std::nullopt;
}

// Which documents a cut after `played` steps may find: cuts in one phase
// that leave the same image need one check.
std::string phase(const Record& record, std::size_t played) {
  std::string text;
  for (const auto* changes : {&record.books, &record.account, &record.backupSettings}) {
    std::size_t done = 0;
    bool underWay = false;
    for (const auto& c : *changes) {
      done += c.end <= played;
      underWay = underWay || (c.begin < played && played < c.end);
    }
    text += std::to_string(done) + (underWay ? "+" : "") + "/";
  }
  return text;
}

std::uint64_t seed() {
  if (const char* text = std::getenv("SAWMILL_CUT_SEED")) return std::strtoull(text, nullptr, 10);
  return 28;
}

struct Outcome {
  std::size_t steps = 0, images = 0;
  std::vector<std::string> faults;  // what did not hold, at most a few
};

// Runs the workload in `scratch`, then cuts after every step.
Outcome cutEverywhere(const fs::path& scratch, std::uint64_t cutSeed) {
  const fs::path live = scratch / "live";
  fs::create_directories(live);
  Record record = Workload(live).run();
  Outcome outcome;
  outcome.steps = record.steps.size();
  // The record holds what the cuts are meant to land among: versions kept
  // and pruned, a journal started, appended to and dropped, folders made.
  const auto took = [&](simulated::Step::Kind kind, std::string_view in) {
    return std::any_of(record.steps.begin(), record.steps.end(), [&](const simulated::Step& step) {
      return step.kind == kind && (step.kind == simulated::Step::Kind::Linked ? step.other : step.path).find(in) == 0;
    });
  };
  using Kind = simulated::Step::Kind;
  EXPECT_TRUE(took(Kind::Linked, "history/") && took(Kind::Removed, "history/")) << "no version kept and pruned";
  EXPECT_TRUE(took(Kind::Wrote, "state.journal") && took(Kind::Removed, "state.journal")) << "no journal";
  EXPECT_TRUE(took(Kind::MadeFolder, "pictures")) << "no picture stored";

  std::vector<CutWay> ways;
  for (Names n : {Names::PosixKept, Names::PosixUndone, Names::PosixPartly, Names::WindowsKept, Names::WindowsUndone,
                  Names::WindowsPartly})
    for (Bytes b : {Bytes::Flushed, Bytes::All, Bytes::Torn, Bytes::Zeros, Bytes::OutOfOrder}) ways.push_back({n, b});
  // The ways that choose (where names are partly undone, where a tail is
  // torn, which sectors reached the disk) choose again each time: drawn a
  // few times per cut.
  const auto chooses = [](const CutWay& w) {
    return w.names == Names::PosixPartly || w.names == Names::WindowsPartly || w.bytes == Bytes::Torn ||
           w.bytes == Bytes::OutOfOrder;
  };
  constexpr int kDraws = 4;

  std::mt19937_64 random(cutSeed);
  simulated::Disk disk;
  std::set<std::string> seen;
  std::size_t made = 0;
  for (std::size_t played = 0; played <= record.steps.size(); ++played) {
    if (played > 0) disk.play(record.steps[played - 1]);
    std::vector<CutWay> chosen;
    for (const auto& way : ways)
      for (int draw = 0; draw < (chooses(way) ? kDraws : 1); ++draw) chosen.push_back(way);
    for (const auto& way : chosen) {
      const simulated::Image image = disk.imageAfterCut(way, random);
      // The same image is checked once.
      std::string key;
      for (const auto& [path, bytes] : image) key += path + '\0' + (bytes ? *bytes : "/") + '\0';
      if (!seen.insert(std::to_string(std::hash<std::string>{}(key)) + ":" + phase(record, played)).second) continue;
      const fs::path folder = scratch / ("cut-" + std::to_string(made++));
      simulated::writeImage(image, folder);
      ++outcome.images;
      if (auto fault = checkStartUp(folder, record, played)) {
        outcome.faults.push_back("cut after step " + std::to_string(played) + " (" +
                                 (played ? record.steps[played - 1].text() : "none") + "), " + way.text() + ": " +
                                 *fault);
      }
      std::error_code ignored;
      fs::remove_all(folder, ignored);
      if (outcome.faults.size() == 3) return outcome;
    }
  }
  return outcome;
}

// A folder in memory where the system has one: the checks flush files too.
struct Scratch {
  Scratch() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "sawmill-cuts-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path path_;
};

TEST(PowerCut, EveryAcknowledgedChangeOutlastsACutAtAnyStep) {
  const Scratch scratch;
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = cutEverywhere(scratch.path(), seed());
  std::cout << "power cuts: seed " << seed() << ", " << outcome.steps << " steps, " << outcome.images
            << " disk images checked in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
            << " ms\n";
  for (const auto& fault : outcome.faults) ADD_FAILURE() << fault;
}

// Two backups of books larger than one piece (the second in the same
// second, so under a serial) written while the record runs, then cut after
// every step.
Outcome cutBackupEverywhere(const fs::path& scratch, std::uint64_t cutSeed) {
  const fs::path root = scratch / "run", data = root / "data", usb = root / "usb";
  fs::create_directories(data);
  std::string notes(host::kBackupPiece + 64 * 1024, 'x');
  for (std::size_t i = 0; i < notes.size(); i += 997) notes[i] = static_cast<char>('a' + i % 26);
  const json books = {{"settings", {{"businessName", "করাত কল"}}}, {"products", json::array()}, {"notes", notes}};
  EXPECT_EQ(host::storeState(data, books.dump(), std::nullopt).outcome, host::StoreResult::Outcome::Stored);

  simulated::Recorder recorder(root);
  host::platform::setFileEvents(&recorder);
  std::vector<fs::path> written;
  EXPECT_FALSE(host::platform::createFolders(usb));
  EXPECT_FALSE(host::checkBackupFolder(usb, data));
  for (int i = 0; i < 2; ++i) {
    auto result = host::writeBackup(data, usb, {}, 1772366400000);
    if (auto* w = std::get_if<host::BackupWritten>(&result)) written.push_back(w->file);
    else ADD_FAILURE() << std::get<host::BackupFault>(result).detail;
  }
  host::platform::setFileEvents(nullptr);
  const std::vector<simulated::Step> steps = recorder.steps();
  std::map<std::string, std::string> whole;  // "usb/<name>" -> its bytes
  for (const auto& file : written) whole["usb/" + file.filename().string()] = testing_support::readFile(file);
  EXPECT_EQ(whole.size(), 2u);

  Outcome outcome;
  outcome.steps = steps.size();
  std::mt19937_64 random(cutSeed);
  simulated::Disk disk;
  std::set<std::string> seen;
  for (std::size_t played = 0; played <= steps.size(); ++played) {
    if (played > 0) disk.play(steps[played - 1]);
    for (Names n : {Names::PosixKept, Names::PosixUndone, Names::PosixPartly, Names::WindowsKept,
                    Names::WindowsUndone, Names::WindowsPartly})
      for (Bytes b : {Bytes::Flushed, Bytes::All, Bytes::Torn, Bytes::Zeros, Bytes::OutOfOrder})
        for (int draw = 0; draw < (n == Names::PosixPartly || n == Names::WindowsPartly || b == Bytes::Torn ||
                                           b == Bytes::OutOfOrder ? 4 : 1);
             ++draw) {
          const CutWay way{n, b};
          const simulated::Image image = disk.imageAfterCut(way, random);
          std::string key;
          for (const auto& [path, bytes] : image)
            key += path + '\0' + (bytes ? std::to_string(std::hash<std::string>{}(*bytes)) : "/") + '\0';
          if (!seen.insert(key).second) continue;
          ++outcome.images;
          std::set<std::string> backups;
          for (const auto& [path, bytes] : image) {
            if (!bytes || path.rfind("usb/", 0) != 0) continue;
            const std::string name = path.substr(4);
            std::optional<std::string> wrong;
            if (host::parseBackupFileName(name)) {
              backups.insert(path);
              const auto it = whole.find(path);
              if (it == whole.end()) wrong = "a backup " + name + " that was never written";
              else if (*bytes != it->second) wrong = "the backup " + name + " is not whole";
            } else if (!host::isTemporaryBackupName(name)) {
              wrong = "a file " + name + " that is none of the host's";
            }
            if (wrong)
              outcome.faults.push_back("cut after step " + std::to_string(played) + " (" +
                                       (played ? steps[played - 1].text() : "none") + "), " + way.text() + ": " +
                                       *wrong);
          }
          // Once every step reached the disk, both backups are there.
          if (played == steps.size() && n == Names::PosixKept && b == Bytes::Flushed && backups.size() != 2)
            outcome.faults.push_back("after the last step " + std::to_string(backups.size()) + " backups are there");
          if (outcome.faults.size() >= 3) return outcome;
        }
  }
  return outcome;
}

TEST(PowerCut, ABackupIsWholeOrAbsentAfterACutAtAnyStep) {
  const Scratch scratch;
  const Outcome outcome = cutBackupEverywhere(scratch.path(), seed());
  std::cout << "backup power cuts: seed " << seed() << ", " << outcome.steps << " steps, " << outcome.images
            << " disk images checked\n";
  // The probe, the temporary file, its pieces and the renames all pass the
  // file layer, so the cuts land among them.
  EXPECT_GT(outcome.steps, 12u);
  for (const auto& fault : outcome.faults) ADD_FAILURE() << fault;
}

#ifdef SAWMILL_FAULTS
// Each deliberate fault of the write path must make the test above fail.
TEST(PowerCut, CatchesEachDeliberateFault) {
  const std::vector<std::pair<host::Fault, const char*>> faults = {
      {host::Fault::NoFlushBeforeRename, "no flush before a rename"},
      {host::Fault::NoFolderFlush, "no folder flush after a rename"},
      {host::Fault::ReplyBeforeFlush, "the reply before the journal entry's flush"},
      {host::Fault::JournalCutEarly, "the journal cut before the fold's rename is durable"},
      {host::Fault::EntryWithoutHash, "a journal entry accepted without its hash"},
      {host::Fault::VersionLinkNotFlushed, "an earlier version's link not made durable"},
      {host::Fault::SettingsInPlace, "backup.json written in place"},
  };
  for (const auto& [fault, name] : faults) {
    const Scratch scratch;
    host::activeFault() = fault;
    const Outcome outcome = cutEverywhere(scratch.path(), seed());
    host::activeFault() = host::Fault::None;
    EXPECT_FALSE(outcome.faults.empty()) << "not caught: " << name;
    std::cout << "fault \"" << name << "\": " << (outcome.faults.empty() ? "NOT CAUGHT" : "caught")
              << (outcome.faults.empty() ? "" : " at the first " + outcome.faults.front()) << "\n";
  }
  // A backup's pieces after the first are flushed as journal entries are:
  // a piece left unflushed must show as a backup that is not whole.
  const Scratch scratch;
  host::activeFault() = host::Fault::ReplyBeforeFlush;
  const Outcome outcome = cutBackupEverywhere(scratch.path(), seed());
  host::activeFault() = host::Fault::None;
  EXPECT_FALSE(outcome.faults.empty()) << "not caught in a backup: a piece written and never flushed";
  {
    const Scratch again;
    host::activeFault() = host::Fault::BackupUnflushed;
    const Outcome renamed = cutBackupEverywhere(again.path(), seed());
    host::activeFault() = host::Fault::None;
    EXPECT_FALSE(renamed.faults.empty()) << "not caught in a backup: renamed before it was flushed";
    std::cout << "fault \"a backup renamed before it is flushed\": " << (renamed.faults.empty() ? "NOT CAUGHT" : "caught")
              << (renamed.faults.empty() ? "" : " at the first " + renamed.faults.front()) << "\n";
  }
}
#endif

// A file emptied in place, its new length never flushed: every way a cut
// may leave it is told (the old bytes or none), none crashes the disk.
TEST(PowerCut, TheSimulatedDiskTellsAFileEmptiedInPlace) {
  using Kind = simulated::Step::Kind;
  simulated::Disk disk;
  for (const simulated::Step& step : std::vector<simulated::Step>{{Kind::Opened, "a.json", "", 0, ""},
                                                                  {Kind::Wrote, "a.json", "", 0, std::string(5000, 'x')},
                                                                  {Kind::FlushedFile, "a.json", "", 0, ""},
                                                                  {Kind::FlushedFolder, "", "", 0, ""},
                                                                  {Kind::Emptied, "a.json", "", 0, ""}})
    disk.play(step);
  std::mt19937_64 random(7);
  for (Bytes b : {Bytes::Flushed, Bytes::All, Bytes::Torn, Bytes::Zeros, Bytes::OutOfOrder})
    for (int draw = 0; draw < 8; ++draw) {
      const simulated::Image image = disk.imageAfterCut({Names::PosixKept, b}, random);
      const auto it = image.find("a.json");
      ASSERT_NE(it, image.end());
      ASSERT_TRUE(it->second);
      EXPECT_TRUE(*it->second == "" || *it->second == std::string(5000, 'x')) << it->second->size();
    }
}

}  // namespace
