// Replacing a document: whole or not at all, never mixed, no litter.
#include "document_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Runs readDocument, replaceDocument and removeStrayTemporaries on real temporary folders and
// judges them by returned error, bytes read and names left on disk. The calls report failure
// through an optional string: nullopt means success, otherwise the text names the full path and
// the reason. The tests go from reading odd files, through good and failing replacements, to
// writers and a reader sharing one document, and end with the cleanup of leftovers. The sorted
// listing makes folder contents comparable, since directory iteration has no fixed order.
std::vector<std::string> folderListing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Only a document that is not there reads as the fallback; one that is
// there but cannot be read is a failure naming the file and the reason.
TEST(DocumentStore, OnlyAMissingOrEmptyDocumentReadsAsTheFallback) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder)> prepare;
    std::optional<std::string> bytes;  // nullopt: a failure
    // Text expected after the path in the error; it is compared only when bytes is nullopt.
    std::string reason = "";
  };
  const std::vector<Case> cases = {
      {"no file", [](const fs::path&) {}, "null"},
      {"no data folder", [](const fs::path& f) { fs::remove(f); }, "null"},
      {"empty file", [](const fs::path& f) { writeFile(f / "state.json", ""); }, "null"},
      {"text that is no JSON", [](const fs::path& f) { writeFile(f / "state.json", "not json"); }, "not json"},
      {"a folder in its place", [](const fs::path& f) { fs::create_directory(f / "state.json"); },
       std::nullopt, "Is a directory"},
      {"a link that loops", [](const fs::path& f) { fs::create_symlink("state.json", f / "state.json"); },
       std::nullopt, "Too many levels of symbolic links"},
      {"a pipe in its place", [](const fs::path& f) { ::mkfifo((f / "state.json").c_str(), 0644); },
       std::nullopt, "Invalid argument"},
      {"a file in the data folder's place",
       [](const fs::path& f) {
         // The folder is still empty here, so a plain remove is enough. The file then takes its
         // name, and looking up state.json beneath a file fails with "Not a directory".
         fs::remove(f);
         writeFile(f, "x");
       },
       std::nullopt, "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path() / "data";
    fs::create_directory(folder);
    c.prepare(folder);
    // No case expects this value, so a read that reports success without setting its output fails
    // the comparison below.
    std::string bytes = "stale";
    const auto error = host::readDocument(folder, "state.json", "null", bytes);
    if (c.bytes) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(bytes, *c.bytes);
    } else {
      // Guards the dereference on the next line; a failed ASSERT also ends the whole test, so
      // later cases would not run.
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, "read " + (folder / "state.json").string() + ": " + c.reason);
    }
  }
}

TEST(DocumentStore, ReplaceStoresExactBytesAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The old document is far longer than the new one, so a write that left old bytes behind the new
  // ones would show in the comparison.
  writeFile(dir.path() / "state.json", std::string(100000, 'o'));
  // The outer white space and the Bengali text would change if the store parsed and reformatted
  // the document or re-encoded it.
  const std::string bytes = " {\"name\":\"কাঠ\"}\n";
  EXPECT_EQ(host::replaceDocument(dir.path(), "state.json", bytes), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "state.json"), bytes);
  EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(DocumentStore, FailedReplaceKeepsTheOldDocumentAndNamesPathAndReason) {
  TempDir dir;
  // A folder in the document's place cannot be replaced by a file.
  fs::create_directories(dir.path() / "state.json" / "inside");
  const auto error = host::replaceDocument(dir.path(), "state.json", "{}");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("replace " + (dir.path() / "state.json").string() + ": "), std::string::npos)
      << *error;
  // The inner folder must survive, so a failed replacement may not clear the way by deleting what
  // was there.
  EXPECT_TRUE(fs::is_directory(dir.path() / "state.json" / "inside"));
  // A temporary file left behind by the failed attempt would appear as a second name.
  EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"state.json"});

  const auto missing = host::replaceDocument(dir.path() / "gone", "state.json", "{}");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find((dir.path() / "gone" / "state.json").string()), std::string::npos);
  EXPECT_NE(missing->find("No such file or directory"), std::string::npos) << *missing;

  // A relative data folder (no user folder variable set) is named in full.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto relative = host::replaceDocument("Quillvane/VadIdev", "state.json", "{}");
  // The working directory belongs to the whole process. It is put back before the assertions,
  // because a failed ASSERT returns at once and would leave later tests inside a temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(relative);
  // The leading space and the closing colon pin both ends of the path, so a message with only the
  // relative path does not match.
  EXPECT_NE(relative->find(" " + (dir.path() / "Quillvane/VadIdev/state.json").string() + ": "),
            std::string::npos)
      << *relative;
}

TEST(DocumentStore, OverlappingWritesAndReadsNeverSeeAMixedDocument) {
  TempDir dir;
  std::vector<std::string> bodies;
  // Letter and length both differ per body: with quotes, 'a' (code 97) gives 200099 bytes and 'f'
  // (102) gives 200104. A blend of two bodies, or a cut one, is therefore not in the allowed set.
  for (char c : std::string("abcdef")) bodies.push_back("\"" + std::string(200000 + c, c) + "\"");
  const std::set<std::string> allowed(bodies.begin(), bodies.end());
  // The document exists before the threads start, so even the fallback "null" counts as a bad
  // read: it is not among the allowed bodies.
  ASSERT_EQ(host::replaceDocument(dir.path(), "state.json", bodies[0]), std::nullopt);

  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done) {
      std::string bytes;
      if (host::readDocument(dir.path(), "state.json", "null", bytes) || !allowed.count(bytes)) ++badReads;
    }
  });
  std::vector<std::thread> writers;
  for (const auto& body : bodies) {
    writers.emplace_back([&, body] {
      for (int i = 0; i < 10; ++i) EXPECT_EQ(host::replaceDocument(dir.path(), "state.json", body), std::nullopt);
    });
  }
  // Writers are joined before done is set, so the reader keeps polling until all 60 replacements
  // are over. The reader is joined next, before the locals it captured by reference go away.
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(badReads, 0);
  EXPECT_TRUE(allowed.count(readFile(dir.path() / "state.json")));
  EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(DocumentStore, StrayTemporariesOfTheDocumentsAreRemoved) {
  TempDir dir;
  for (const char* name : {"state.json", "state.json.tmp-0123456789abcdef", "account.json.tmp-x",
                           "other.json.tmp-1", "TOVIN-SAWMILL", "account.json"})
    writeFile(dir.path() / name, "x");
  const std::string_view names[] = {"state.json", "account.json"};
  host::removeStrayTemporaries(dir.path(), names);
  // other.json.tmp-1 stays because other.json is not among the names passed in. Uppercase sorts
  // before lowercase, which puts TOVIN-SAWMILL first.
  EXPECT_EQ(folderListing(dir.path()),
            (std::vector<std::string>{"TOVIN-SAWMILL", "account.json", "other.json.tmp-1", "state.json"}));
}

}  // namespace
