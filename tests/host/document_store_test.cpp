// Replacing a document: whole or not at all, never mixed, no litter.
#include "document_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::vector<std::string> folderListing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DocumentStore, ReadGivesTheFallbackForMissingEmptyOrUnreadable) {
  TempDir dir;
  EXPECT_EQ(host::readDocument(dir.path(), "state.json", "null"), "null");
  writeFile(dir.path() / "state.json", "");
  EXPECT_EQ(host::readDocument(dir.path(), "state.json", "null"), "null");
  fs::remove(dir.path() / "state.json");
  fs::create_directory(dir.path() / "state.json");
  EXPECT_EQ(host::readDocument(dir.path(), "state.json", "null"), "null");
  writeFile(dir.path() / "account.json", "not json at all");
  EXPECT_EQ(host::readDocument(dir.path(), "account.json", "null"), "not json at all");
}

TEST(DocumentStore, ReplaceStoresExactBytesAndLeavesNoTemporaryFile) {
  TempDir dir;
  writeFile(dir.path() / "state.json", std::string(100000, 'o'));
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
  EXPECT_TRUE(fs::is_directory(dir.path() / "state.json" / "inside"));
  EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"state.json"});

  const auto missing = host::replaceDocument(dir.path() / "gone", "state.json", "{}");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find((dir.path() / "gone" / "state.json").string()), std::string::npos);
  EXPECT_NE(missing->find("No such file or directory"), std::string::npos) << *missing;

  // A relative data folder (no user folder variable set) is named in full.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto relative = host::replaceDocument("Quillvane/VadIdev", "state.json", "{}");
  fs::current_path(before);
  ASSERT_TRUE(relative);
  EXPECT_NE(relative->find(" " + (dir.path() / "Quillvane/VadIdev/state.json").string() + ": "),
            std::string::npos)
      << *relative;
}

TEST(DocumentStore, OverlappingWritesAndReadsNeverSeeAMixedDocument) {
  TempDir dir;
  std::vector<std::string> bodies;
  for (char c : std::string("abcdef")) bodies.push_back("\"" + std::string(200000 + c, c) + "\"");
  const std::set<std::string> allowed(bodies.begin(), bodies.end());
  ASSERT_EQ(host::replaceDocument(dir.path(), "state.json", bodies[0]), std::nullopt);

  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done) {
      if (!allowed.count(host::readDocument(dir.path(), "state.json", "null"))) ++badReads;
    }
  });
  std::vector<std::thread> writers;
  for (const auto& body : bodies) {
    writers.emplace_back([&, body] {
      for (int i = 0; i < 10; ++i) EXPECT_EQ(host::replaceDocument(dir.path(), "state.json", body), std::nullopt);
    });
  }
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
  EXPECT_EQ(folderListing(dir.path()),
            (std::vector<std::string>{"TOVIN-SAWMILL", "account.json", "other.json.tmp-1", "state.json"}));
}

}  // namespace
