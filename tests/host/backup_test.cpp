// Backups to a folder outside the data folder: the folder check, the write
// with its read-back and the keeping rule applied, the restore, and a
// backup taken while changes keep coming. Disk faults come through a disk
// of the test's own in front of the real one.
#include "backup.h"
#include "base64.h"
#include "history_pruning.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"
#include "router.h"
#include "sha256.h"
#include "test_support.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using host::BackupReason;
// backup.json and the replies are plain (unordered) JSON, unlike the books.
using Json = nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The real disk, with one fault switched on where a case asks for it.
struct FaultyDisk : host::BackupDisk {
  // The faults are tried in a fixed order in create: the pulled folder first, then createError,
  // then the real write with its bit flip. A default-built disk has no fault on and passes each
  // call to the real one.
  std::error_code createError;       // create fails with this...
  std::size_t writtenBeforeError = 0;  // ...after this much was written
  bool corruptOnDisk = false;        // one bit of the written file flips
  bool pullFolderMidWrite = false;   // the folder goes while the file is written
  // Optional, so that a disk with 0 bytes free can be told from a case that leaves the real figure
  // alone.
  std::optional<std::uint64_t> free;

  std::error_code create(const fs::path& file, std::string_view bytes) override {
    if (pullFolderMidWrite) {
      (void)BackupDisk::create(file, bytes.substr(0, bytes.size() / 2));
      // Half the bytes are on the disk when the folder goes, so the caller gets an error for a
      // file and a parent folder that no longer exist. Its clean-up has to cope with both being
      // gone.
      fs::remove_all(file.parent_path());
      return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (createError) {
      // Leaves a cut file behind, as a disk that fills up does. The caller gets the error and the
      // remains together and has to clear them away. substr stops at the end of shorter content,
      // so a large number here is harmless.
      if (writtenBeforeError) (void)BackupDisk::create(file, bytes.substr(0, writtenBeforeError));
      return createError;
    }
    if (auto ec = BackupDisk::create(file, bytes)) return ec;
    if (corruptOnDisk) {
      std::string back = readFile(file);
      // Flips one bit in the middle byte after the real write has succeeded. create still reports
      // success, so only reading the file back and comparing can find the damage.
      back[back.size() / 2] ^= 0x10;
      writeFile(file, back);
    }
    return {};
  }
  std::error_code freeSpace(const fs::path& folder, std::uint64_t& bytes) override {
    if (free) {
      bytes = *free;
      return {};
    }
    return BackupDisk::freeSpace(folder, bytes);
  }
};

// A set, because a directory is listed in no particular order; tests can then compare two folders
// or a folder and a fixed list directly. It looks one level deep, counts links by their own name,
// and throws if the folder is missing.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A JPEG of the given size: image start, a comment, a scan header, filler
// and the image end.
std::string jpeg(std::size_t size, char fill) {
  // The pieces with zero bytes are given an explicit length, since a plain literal would end at
  // the first zero. "abc" is a separate literal because a hex escape would otherwise swallow its
  // letters as digits. The length 00 05 counts its own two bytes and the three letters.
  std::string head = "\xFF\xD8\xFF\xFE";
  head += std::string("\x00\x05", 2) + "abc";
  head += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // The head is 19 bytes and the end marker 2, so a size of 3000 gets 2979 bytes of filler. The
  // size must be at least 21, or the unsigned subtraction wraps round.
  return head + std::string(size - head.size() - 2, fill) + "\xFF\xD9";
}

class Backups : public ::testing::Test {
 protected:
  Backups() {
    fs::create_directories(data_);
    fs::create_directories(usb_);
  }
  // Books with two pictures stored beside them (one named twice) and a logo.
  std::string storeBooks() {
    const auto a = host::storePicture(data_, jpeg(3000, 'a'));
    const auto b = host::storePicture(data_, jpeg(5000, 'b'));
    Json doc = {{"version", 2},
                {"settings", {{"businessName", "রহিম স মিল"}, {"logo", b.name}}},
                {"products", Json::array({{{"id", "w1"}, {"image", a.name}}, {{"id", "w2"}, {"image", a.name}}})},
                {"logs", Json::array({{{"id", "l1"}, {"image", "sample-log-1.svg"}}})},
                {"customers", Json::array({{{"id", "c1"}}, {{"id", "c2"}}})},
                {"sales", Json::array({{{"id", "s1"}, {"date", "2026-09-22"}}, {{"id", "s2"}, {"date", "2026-11-03"}},
                                       {{"id", "s3"}, {"date", "2026-10-30"}}})}};
    const std::string text = doc.dump();
    EXPECT_EQ(host::storeState(data_, text, std::nullopt).outcome, host::StoreResult::Outcome::Stored);
    host::waitForPruning();
    return text;
  }

  // Must stay above the two paths: members are initialised in the order they are declared, and
  // both paths are built from root_.
  TempDir root_;
  fs::path data_ = root_.path() / "data";
  fs::path usb_ = root_.path() / "usb";
};

TEST_F(Backups, FolderIsAcceptedOnlyWhereATestFileWritesAndReadsBack) {
  const fs::path outside = root_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root_.path() / "link");
  writeFile(root_.path() / "a-file", "x");
  fs::path deep = root_.path();
  while (deep.native().size() <= host::kBackupFolderLimit) deep /= "a-rather-long-folder-name";
  fs::create_directories(deep);
  fs::create_directories(data_ / "inner");
  // A folder whose path passes outside but whose parent is a link into the
  // data folder.
  fs::create_directory_symlink(data_, root_.path() / "via");

  struct Case {
    std::string name;
    fs::path folder;
    std::function<void(FaultyDisk&)> fault;
    std::optional<BackupReason> reason;
  };
  const std::vector<Case> cases = {
      {"a folder that writes", usb_, {}, std::nullopt},
      {"the same with a trailing separator", usb_.string() + "/", {}, std::nullopt},
      {"missing", root_.path() / "gone", {}, BackupReason::NotFound},
      {"on a drive that is gone", root_.path() / "gone" / "deeper", {}, BackupReason::NotFound},
      {"a file", root_.path() / "a-file", {}, BackupReason::NotAFolder},
      {"typed without its root", "usb", {}, BackupReason::NotAbsolute},
      {"a link out of the place", root_.path() / "link", {}, BackupReason::Link},
      {"a long path", deep, {}, BackupReason::TooLong},
      {"inside the data folder", data_ / "inner", {}, BackupReason::InsideDataFolder},
      {"the data folder itself", data_, {}, BackupReason::InsideDataFolder},
      {"inside the data folder through a link", root_.path() / "via" / "inner", {}, BackupReason::InsideDataFolder},
      {"read-only", usb_, [](FaultyDisk& d) { d.createError = std::make_error_code(std::errc::read_only_file_system); },
       BackupReason::ReadOnly},
      {"access denied", usb_, [](FaultyDisk& d) { d.createError = std::make_error_code(std::errc::permission_denied); },
       BackupReason::AccessDenied},
      {"full while writing", usb_,
       [](FaultyDisk& d) {
         d.createError = std::make_error_code(std::errc::no_space_on_device);
         d.writtenBeforeError = 100;
       },
       BackupReason::Full},
      {"almost full", usb_, [](FaultyDisk& d) { d.free = 4096; }, BackupReason::Full},
      {"a write that reads back wrong", usb_, [](FaultyDisk& d) { d.corruptOnDisk = true; }, BackupReason::VerifyFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyDisk disk;
    if (c.fault) c.fault(disk);
    const auto fault = host::checkBackupFolder(c.folder, data_, disk);
    if (!c.reason) {
      EXPECT_FALSE(fault) << fault->detail;
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(host::reasonCode(fault->reason), host::reasonCode(*c.reason)) << fault->detail;
      EXPECT_FALSE(fault->detail.empty());
    }
    // The test file never stays, and nothing is written through the link.
    EXPECT_TRUE(namesIn(usb_).empty());
    EXPECT_TRUE(namesIn(outside).empty());
    EXPECT_EQ(namesIn(data_ / "inner").size(), 0u);
  }

  // A link on the way turned into the data folder after the folder was
  // chosen: the backup is refused, and nothing lands there.
  fs::create_directories(outside / "inner");
  fs::create_directory_symlink(outside, root_.path() / "turned");
  ASSERT_FALSE(host::checkBackupFolder(root_.path() / "turned" / "inner", data_));
  fs::remove(root_.path() / "turned");
  fs::create_directory_symlink(data_, root_.path() / "turned");
  writeFile(data_ / "state.json", R"({"products":[]})");
  const auto written = host::writeBackup(data_, root_.path() / "turned" / "inner", {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupFault>(written));
  EXPECT_EQ(host::reasonCode(std::get<host::BackupFault>(written).reason), "inside-data-folder");
  EXPECT_EQ(namesIn(data_ / "inner").size(), 0u);
}

TEST_F(Backups, WritingKeepsTheRuleAndRemovesOnlyItsOwnFiles) {
  storeBooks();
  const fs::path outside = root_.path() / "outside";
  fs::create_directories(outside);
  writeFile(outside / "precious.json", "keep me");
  const std::vector<std::string> others = {"sawmill-backup-2020-01-01.json", "sawmill-backup-রহিম-স-মিল-2020-01-01-100000.json.bak",
                                           "notes.txt", "sawmill-backup-রহিম-স-মিল-2020-01-01-100000 (1).json"};
  // None of these names parses as the host's own, though three look close to it and carry a 2020
  // date that would be long past the rule.
  for (const auto& name : others) writeFile(usb_ / host::pathFromUtf8(name), "not the host's");
  // Old enough for any rule, and the host's own.
  for (const char* name : {"sawmill-backup-রহিম-স-মিল-2019-05-01-100000.json", "sawmill-backup-রহিম-স-মিল-2019-06-01-100000.json"})
    writeFile(usb_ / host::pathFromUtf8(name), "{}");
  // A link named like an old backup, pointing out of the folder.
  fs::create_symlink(outside / "precious.json", usb_ / host::pathFromUtf8("sawmill-backup-রহিম-স-মিল-2019-07-01-100000.json"));

  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);  // 2027-01-15
  // The message after << runs only on failure. std::get would throw if it were evaluated while
  // result holds a BackupWritten.
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result)) << std::get<host::BackupFault>(result).detail;
  const auto& written = std::get<host::BackupWritten>(result);
  // The two plain files from 2019. The link has a matching name and an old date as well but is not
  // counted, and the checks below find both it and its target in place.
  EXPECT_EQ(written.removed.size(), 2u);
  auto names = namesIn(usb_);
  for (const auto& name : others) EXPECT_TRUE(names.count(host::pathFromUtf8(name).string())) << name;
  EXPECT_TRUE(fs::is_symlink(usb_ / host::pathFromUtf8("sawmill-backup-রহিম-স-মিল-2019-07-01-100000.json")));
  EXPECT_EQ(readFile(outside / "precious.json"), "keep me");
  EXPECT_TRUE(names.count(written.file.filename().string()));
  EXPECT_EQ(names.size(), others.size() + 2);  // the others, the link, the new backup

  // A second backup within the same second gets a name of its own.
  const auto again = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(again));
  // The same clock value gives the same date and time in the name, so the second file has to
  // differ in its serial and must not overwrite the first. The books have not changed, hence the
  // equal bytes.
  EXPECT_NE(std::get<host::BackupWritten>(again).file, written.file);
  EXPECT_EQ(readFile(std::get<host::BackupWritten>(again).file), readFile(written.file));
}

// What backups cut short left on the drive: this PC's temporary files go
// before the next backup and as the program starts, whatever their age;
// a folder check's test file (one may be on its way beside a backup),
// another PC's (a shared folder) and those from before the writer's tag
// only once a day old.
TEST_F(Backups, TemporariesLeftByBackupsCutShortGoAtTheNextStartAndBeforeEachBackup) {
  storeBooks();
  const std::string own = host::backupWriterTag(data_);
  const std::string other = own == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  const auto plant = [&](const std::string& name, bool dayOld) {
    writeFile(usb_ / name, std::string(4096, 'x'));
    if (dayOld) fs::last_write_time(usb_ / name, fs::file_time_type::clock::now() - std::chrono::hours(25));
    return name;
  };
  const auto plantAll = [&] {
    return std::vector<std::pair<std::string, bool>>{
        {plant(host::temporaryBackupName(own + "-00000000000000a1"), false), false},
        {plant(host::temporaryBackupName(own + "-00000000000000a2", true), false), true},
        {plant(host::temporaryBackupName(own + "-00000000000000a3", true), true), false},
        {plant(host::temporaryBackupName(other + "-00000000000000b1"), false), true},
        {plant(host::temporaryBackupName(other + "-00000000000000b2"), true), false},
        {plant(host::temporaryBackupName("00000000000000c1"), false), true},
        {plant(host::temporaryBackupName("00000000000000c2"), true), false},
    };  // name, kept
  };
  const auto expectKept = [&](const std::vector<std::pair<std::string, bool>>& planted) {
    for (const auto& [name, kept] : planted) EXPECT_EQ(fs::exists(usb_ / name), kept) << name;
  };
  ASSERT_FALSE(host::updateBackupFile(data_, [&](Json& file) { file["folder"] = usb_.string(); }));
  auto planted = plantAll();
  host::tidyBackupFolder(data_);
  expectKept(planted);

  planted = plantAll();
  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result));
  expectKept(planted);
  // The backup's own temporary is no longer there either.
  for (const auto& name : namesIn(usb_)) {
    if (host::isTemporaryBackupName(name) && !host::isFolderCheckName(name)) {
      EXPECT_NE(host::temporaryBackupOwner(name), own) << name;
    }
  }
}

TEST_F(Backups, AFailedWriteLeavesTheBooksAndEarlierBackupsUntouched) {
  const std::string books = storeBooks();
  const auto first = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(first));
  const fs::path earlier = std::get<host::BackupWritten>(first).file;
  // Taken before any fault, so that each case can show the earlier backup is still the same byte
  // for byte, not merely present.
  const std::string earlierBytes = readFile(earlier);

  struct Case {
    std::string name;
    std::function<void(FaultyDisk&)> fault;
    BackupReason reason;
  };
  // The room needed can be worked out: in base64 the 3000-byte picture takes 4000 characters and
  // is carried twice, and the 5000-byte one takes 6668. That is 14,668 before any other text, so
  // 10,000 free bytes are too few, and 1000 written bytes are a true fragment.
  const std::vector<Case> cases = {
      {"a corrupted write", [](FaultyDisk& d) { d.corruptOnDisk = true; }, BackupReason::VerifyFailed},
      {"the disk fills mid-write",
       [](FaultyDisk& d) {
         d.createError = std::make_error_code(std::errc::no_space_on_device);
         d.writtenBeforeError = 1000;
       },
       BackupReason::Full},
      {"too little room to start", [](FaultyDisk& d) { d.free = 10000; }, BackupReason::Full},
      {"a read-only folder", [](FaultyDisk& d) { d.createError = std::make_error_code(std::errc::read_only_file_system); },
       BackupReason::ReadOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyDisk disk;
    c.fault(disk);
    // A day later, so the rule would let the earlier one go after a success.
    const auto result = host::writeBackup(data_, usb_, {1, 0}, 1'800'000'000'000 + 86'400'000LL * 40, disk);
    ASSERT_TRUE(std::holds_alternative<host::BackupFault>(result));
    EXPECT_EQ(host::reasonCode(std::get<host::BackupFault>(result).reason), host::reasonCode(c.reason));
    // One check for two rules: nothing of the failed file remains, and the earlier backup is still
    // there although it is 40 days old and the policy keeps one day. Old backups may go only after
    // the new one has been written and read back.
    EXPECT_EQ(namesIn(usb_), std::set<std::string>{earlier.filename().string()});
    EXPECT_EQ(readFile(earlier), earlierBytes);
    EXPECT_EQ(readFile(data_ / "state.json"), books);
  }

  // The USB drive pulled out while the file is written.
  FaultyDisk pulled;
  // Kept for the end of the test, because this fault deletes the backup folder and the earlier
  // backup with it. Only the books can be checked afterwards.
  pulled.pullFolderMidWrite = true;
  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000, pulled);
  ASSERT_TRUE(std::holds_alternative<host::BackupFault>(result));
  EXPECT_EQ(std::get<host::BackupFault>(result).reason, BackupReason::NotFound);
  EXPECT_EQ(readFile(data_ / "state.json"), books);
}

TEST_F(Backups, ABackupRestoresOnAnotherPcWithItsPictures) {
  const std::string books = storeBooks();
  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result));
  const auto& written = std::get<host::BackupWritten>(result);
  EXPECT_EQ(written.pictures, 3u);
  EXPECT_EQ(written.missingPictures, 0u);
  const std::string file = readFile(written.file);
  // The pictures are inside, as the page's own backup has them.
  const Json inside = Json::parse(file);
  EXPECT_EQ(inside["products"][0]["image"].get<std::string>().rfind("data:image/jpeg;base64,", 0), 0u);
  EXPECT_EQ(file.find("pictures/"), std::string::npos);

  const auto summary = host::checkBackupText(file);
  ASSERT_TRUE(std::holds_alternative<host::BackupSummary>(summary));
  const auto& s = std::get<host::BackupSummary>(summary);
  EXPECT_EQ(s.business, "রহিম স মিল");
  EXPECT_EQ(s.lastSale, "2026-11-03");
  EXPECT_EQ(s.sales, 3u);
  EXPECT_EQ(s.customers, 2u);
  EXPECT_EQ(s.pictures, 3u);

  // A new PC: the restore brings the same books and the same picture files.
  const fs::path fresh = root_.path() / "new-pc";
  fs::create_directories(fresh);
  ASSERT_TRUE(std::holds_alternative<host::BackupSummary>(host::restoreBackup(fresh, file)));
  host::waitForPruning();
  EXPECT_EQ(Json::parse(readFile(fresh / "state.json")), Json::parse(books));
  EXPECT_EQ(namesIn(fresh / "pictures"), namesIn(data_ / "pictures"));
  for (const auto& name : namesIn(data_ / "pictures"))
    EXPECT_EQ(readFile(fresh / "pictures" / name), readFile(data_ / "pictures" / name));
}

TEST_F(Backups, ATransitPassPhotoTravelsInsideTheBackupAndBackBesideTheBooks) {
  const std::string photoBytes = jpeg(4000, 'p');
  const auto photo = host::storePicture(data_, photoBytes);
  const Json books = {{"version", 2},
                      {"settings", {{"businessName", "মিল"}}},
                      {"products", Json::array()},
                      {"logs", Json::array({{{"id", "l1"}, {"image", ""}, {"pass", {{"number", "TP-7"}, {"image", photo.name}}}},
                                            {{"id", "l2"}, {"pass", "not a pass"}}})}};
  ASSERT_EQ(host::storeState(data_, books.dump(), std::nullopt).outcome, host::StoreResult::Outcome::Stored);
  host::waitForPruning();
  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result));
  EXPECT_EQ(std::get<host::BackupWritten>(result).pictures, 1u);
  const std::string file = readFile(std::get<host::BackupWritten>(result).file);
  EXPECT_EQ(Json::parse(file)["logs"][0]["pass"]["image"], "data:image/jpeg;base64," + host::base64(photoBytes));
  EXPECT_EQ(file.find("pictures/"), std::string::npos);

  const fs::path fresh = root_.path() / "new-pc";
  fs::create_directories(fresh);
  const auto restored = host::restoreBackup(fresh, file);
  ASSERT_TRUE(std::holds_alternative<host::BackupSummary>(restored));
  EXPECT_EQ(std::get<host::BackupSummary>(restored).pictures, 1u);
  host::waitForPruning();
  EXPECT_EQ(Json::parse(readFile(fresh / "state.json")), books);
  EXPECT_EQ(readFile(fresh / photo.name), photoBytes);
}

TEST_F(Backups, RestoreChecksTheFileWholeBeforeReplacingAnything) {
  const std::string books = storeBooks();
  const auto written = std::get<host::BackupWritten>(host::writeBackup(data_, usb_, {}, 1'800'000'000'000));
  const std::string file = readFile(written.file);
  for (const std::string& bad : {file.substr(0, file.size() - 40), std::string("{\"settings\":{}}"), std::string("[]"),
                                 std::string("")}) {
    const auto result = host::restoreBackup(data_, bad);
    ASSERT_TRUE(std::holds_alternative<host::BackupFault>(result));
    EXPECT_EQ(std::get<host::BackupFault>(result).reason, BackupReason::NotABackup);
    EXPECT_EQ(readFile(data_ / "state.json"), books);
  }
  // The page's download of an earlier version: printed with indents, no
  // version, a picture inside and one that is no whole JPEG (kept inside).
  const std::string old = "{\n  \"settings\": {\n    \"businessName\": \"পুরনো মিল\"\n  },\n  \"products\": [\n    {\n"
                          "      \"id\": \"w1\",\n      \"image\": \"data:image/jpeg;base64,/9j/AAAA\"\n    }\n  ],\n"
                          "  \"sales\": []\n}\n";
  const auto restored = host::restoreBackup(data_, old);
  ASSERT_TRUE(std::holds_alternative<host::BackupSummary>(restored));
  EXPECT_EQ(std::get<host::BackupSummary>(restored).business, "পুরনো মিল");
  EXPECT_EQ(Json::parse(readFile(data_ / "state.json"))["products"][0]["image"], "data:image/jpeg;base64,/9j/AAAA");
}

TEST_F(Backups, MissingOrDamagedPicturesAreCountedNotCarried) {
  storeBooks();
  // One picture removed, the other's bytes changed under its name.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(data_ / "pictures")) files.push_back(entry.path());
  // The listing order is not fixed, so which picture is removed and which is changed can vary. The
  // totals below hold either way, as neither picture can be carried.
  ASSERT_EQ(files.size(), 2u);
  fs::remove(files[0]);
  // The replacement is built like any other picture here, so a look at its format would find
  // nothing wrong. It must be seen that the bytes are not those stored under this name.
  writeFile(files[1], jpeg(4000, 'z'));
  const auto result = host::writeBackup(data_, usb_, {}, 1'800'000'000'000);
  ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result));
  EXPECT_EQ(std::get<host::BackupWritten>(result).pictures, 0u);
  // The backup still succeeds, since the books matter more than a lost picture. All three
  // references are counted as missing, the one used twice included.
  EXPECT_EQ(std::get<host::BackupWritten>(result).missingPictures, 3u);
}

TEST_F(Backups, ABackupTakenWhileChangesArriveHoldsOneWholeRevision) {
  ASSERT_EQ(host::storeState(data_, R"({"products":[],"sales":[],"count":0})", std::nullopt).outcome,
            host::StoreResult::Outcome::Stored);
  // Folds run often meanwhile, so backups meet every step of them.
  host::setFoldPolicy({std::chrono::milliseconds(2), 15});
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  const auto write = [&] {
    std::string etag = host::readState(data_, std::nullopt).etag;
    for (int n = 1; !stop && n < 5000; ++n) {
      const auto patch = *host::parseJsonValue(
          R"([{"op":"add","path":"/sales/-","value":{"n":)" + std::to_string(n) + R"(}},{"op":"replace","path":"/count","value":)" +
          std::to_string(n) + "}]");
      const auto applied = host::applyStatePatch(data_, patch, etag);
      ASSERT_EQ(applied.outcome, host::PatchResult::Outcome::Applied);
      etag = applied.etag;
      made = n;
    }
  };
  // Done, or stopped by a failure: the backups wait for no further change.
  std::thread writer([&] {
    write();
    made = 5000;
  });
  std::set<int> seen;
  for (int i = 0; i < 12; ++i) {
    // At least one change since the last backup, however slow the disk's
    // flushes are on a busy machine.
    for (const int before = made; made == before && made < 5000;) std::this_thread::yield();
    const auto result = host::writeBackup(data_, usb_, {3650, 0}, 1'800'000'000'000 + i * 1000LL);
    ASSERT_TRUE(std::holds_alternative<host::BackupWritten>(result)) << std::get<host::BackupFault>(result).detail;
    const Json doc = Json::parse(readFile(std::get<host::BackupWritten>(result).file));
    const int count = doc["count"].get<int>();
    ASSERT_EQ(doc["sales"].size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) ASSERT_EQ(doc["sales"][k]["n"].get<int>(), k + 1);
    seen.insert(count);
  }
  stop = true;
  writer.join();
  host::setFoldPolicy({});
  host::foldAllStates();
  host::waitForPruning();
  // The backups did catch the books moving, not one still picture.
  EXPECT_GT(seen.size(), 3u);
}

// The requests, through the same router as every other request.
class BackupApi : public Backups {
 protected:
  // The port is the one named in the Host of each request below. The folder is handed over as a
  // function with its own copy of the path.
  BackupApi() {
    settings_.port = 28741;
    settings_.dataFolder = [dir = data_] { return dir; };
  }
  // Runs one request in memory, without a socket: the raw text goes through the Beast parser, the
  // parsed message to handleRequest, and status and body come back. A GET is sent without a body,
  // whatever is passed.
  testing_support::Answer exchange(const std::string& method, const std::string& target, const std::string& body,
                                   const testing_support::Headers& headers = {}) {
    const std::string raw = testing_support::rawRequest("127.0.0.1:28741", method, target, headers,
                                                        method == "GET" ? std::nullopt : std::optional<std::string>(body));
    boost::beast::http::request_parser<host::RequestBody> parser;
    // Without eager, put stops after the header and the body would never be read. The limit is
    // raised because Beast's default for a request body is one megabyte.
    parser.eager(true);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code ec;
    parser.put(boost::asio::const_buffer(raw.data(), raw.size()), ec);
    const host::Reply reply = host::handleRequest(parser.release(), settings_);
    testing_support::Answer a;
    a.status = static_cast<int>(reply.result_int());
    a.body = std::string(reply.body().view());
    return a;
  }
  host::ServeSettings settings_;
};

TEST_F(BackupApi, ChooseAFolderBackUpNowAndSeeIt) {
  storeBooks();
  // Another site's page cannot point the backups anywhere or start one.
  for (const auto& headers : {testing_support::Headers{{"Origin", "http://evil.example"}},
                              testing_support::Headers{{"Sec-Fetch-Site", "cross-site"}}}) {
    EXPECT_EQ(exchange("POST", "/api/backup/settings", Json{{"folder", usb_.string()}}.dump(), headers).status, 403);
    EXPECT_EQ(exchange("POST", "/api/backup/now", "", headers).status, 403);
  }
  EXPECT_FALSE(fs::exists(data_ / "backup.json"));

  EXPECT_EQ(Json::parse(exchange("POST", "/api/backup/now", "").body)["error"], "no-folder");
  const auto refused = exchange("POST", "/api/backup/settings", Json{{"folder", (root_.path() / "gone").string()}}.dump());
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(Json::parse(refused.body)["error"], "not-found");

  const auto chosen = exchange("POST", "/api/backup/settings", Json{{"folder", usb_.string()}, {"keepDays", 10}}.dump());
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(Json::parse(chosen.body)["keepDays"], 10);
  EXPECT_EQ(Json::parse(chosen.body)["warnings"], Json::array({"stale"}));
  // The keeping rule's limits are the host's, handed on for the page's
  // boxes; a number past them in backup.json is held to them.
  EXPECT_EQ(Json::parse(chosen.body)["keepLimits"],
            Json::parse(R"({"keepDays":{"min":1,"max":3660,"default":30},"keepMonths":{"min":0,"max":1200,"default":24}})"));
  for (const auto& [file, days, months] : std::vector<std::tuple<Json, int, int>>{
           {Json::object(), 30, 24}, {{{"keepDays", 0}, {"keepMonths", 5000}}, 1, 1200},
           {{{"keepDays", 4000}, {"keepMonths", -3}}, 3660, 0}, {{{"keepDays", "9"}, {"keepMonths", 2.5}}, 30, 24}}) {
    const host::KeepRule rule = host::settingsOf(file).rule;
    EXPECT_EQ(rule.days, days) << file.dump();
    EXPECT_EQ(rule.months, months) << file.dump();
  }

  const auto now = exchange("POST", "/api/backup/now", "");
  ASSERT_EQ(now.status, 200) << now.body;
  const Json reply = Json::parse(now.body);
  EXPECT_TRUE(fs::exists(usb_ / host::pathFromUtf8(reply["file"].get<std::string>())));
  EXPECT_EQ(reply["status"]["last"]["file"], reply["file"]);
  EXPECT_EQ(reply["status"]["warnings"], Json::array());

  const Json files = Json::parse(exchange("GET", "/api/backup/files?folder=" + usb_.string(), "").body)["files"];
  ASSERT_EQ(files.size(), 1u);
  const auto checked = exchange("POST", "/api/backup/restore", Json{{"path", files[0]["path"]}, {"check", true}}.dump());
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(Json::parse(checked.body)["summary"]["sales"], 3);
  EXPECT_EQ(Json::parse(checked.body)["restored"], false);

  // The folder pulled out: the dashboard's warning says so.
  fs::remove_all(usb_);
  const Json status = Json::parse(exchange("GET", "/api/backup", "").body);
  EXPECT_EQ(status["folderState"], "missing");
  EXPECT_EQ(status["warnings"], Json::array({"missing"}));
  const auto failed = exchange("POST", "/api/backup/now", "");
  EXPECT_EQ(Json::parse(failed.body)["error"], "not-found");
  EXPECT_EQ(Json::parse(exchange("GET", "/api/backup", "").body)["warnings"], Json::array({"missing", "failed"}));
}

}  // namespace
