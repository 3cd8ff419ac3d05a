// The journal's lines: what is written reads back the same, and a line
// that is not exactly one of its kind (cut short, a byte changed by a power
// cut, a hash that does not match) is none.
#include "journal_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::JournalBase;

std::string withoutNewline(std::string line) {
  EXPECT_EQ(line.back(), '\n');
  line.pop_back();
  return line;
}

TEST(JournalFormat, LinesReadBackAsWritten) {
  const std::string patch = R"([{"op":"add","path":"/নাম","value":"করাত কল ১"}])";
  // The entry's patch is a view into the line read.
  const std::string line = withoutNewline(host::journalEntryLine(42, patch));
  const auto entry = host::readJournalEntry(line);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->sequence, 42u);
  EXPECT_EQ(entry->patch, patch);

  const JournalBase base{7, 123456, 0xfedcba9876543210ull};
  const auto fold = host::readJournalFold(withoutNewline(host::journalFoldLine(base)));
  ASSERT_TRUE(fold);
  EXPECT_EQ(*fold, base);

  const auto header = host::readJournalHeader(withoutNewline(host::journalHeaderLine({"n00ff", base})));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->generation, "n00ff");
  EXPECT_EQ(header->base, base);
}

TEST(JournalFormat, LinesThatAreNotWholeReadAsNone) {
  const std::string patch = R"([{"op":"replace","path":"/a","value":12}])";
  const std::string entry = withoutNewline(host::journalEntryLine(3, patch));
  std::string zeroed = entry;
  zeroed[zeroed.size() - 4] = '\0';  // a sector that never reached the disk
  std::string changed = entry;
  changed[changed.size() - 3] = '3';  // still JSON, another value
  struct Case {
    const char* name;
    std::string line;
  };
  const std::vector<Case> entries = {
      {"cut short", entry.substr(0, entry.size() - 5)},
      {"a byte zeroed", zeroed},
      {"a value changed", changed},
      {"no patch", "3 " + entry.substr(2, 16)},
      {"hash too short", "3 0123 []"},
      {"hash in capitals", "3 CBF29CE484222325 "},
      {"sequence not a number", "x" + entry.substr(1)},
      {"sequence past 64 bits", "18446744073709551616" + entry.substr(1)},
      {"empty", ""},
  };
  for (const auto& c : entries) EXPECT_FALSE(host::readJournalEntry(c.line)) << c.name;

  const std::vector<Case> folds = {
      {"cut short", "F 7 123 00000000000000"},
      {"no sequence", "F  123 0000000000000000"},
      {"more words", "F 7 123 0000000000000000 x"},
      {"not a fold", "G 7 123 0000000000000000"},
  };
  for (const auto& c : folds) EXPECT_FALSE(host::readJournalFold(c.line)) << c.name;

  const std::vector<Case> headers = {
      {"another program", "other-journal 1 n1 0 0 0000000000000000"},
      {"another version", "sawmill-journal 2 n1 0 0 0000000000000000"},
      {"no generation", "sawmill-journal 1  0 0 0000000000000000"},
      {"cut short", "sawmill-journal 1 n1 0 0"},
  };
  for (const auto& c : headers) EXPECT_FALSE(host::readJournalHeader(c.line)) << c.name;
}

// A change line carries the identity the page gave the change, covered by
// its hash; a line written before identities (none) still reads, and a
// remembered change reads back as written.
TEST(JournalFormat, ChangeIdentitiesReadBackAndOldLinesStillRead) {
  const std::string patch = R"([{"op":"add","path":"/sales/-","value":{"id":"S-1"}}])";
  const std::string written = withoutNewline(host::journalEntryLine(5, patch, "c-k3x9_2"));
  const auto entry = host::readJournalEntry(written);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->sequence, 5u);
  EXPECT_EQ(entry->patch, patch);
  EXPECT_EQ(entry->change, "c-k3x9_2");
  // As a journal of an earlier version wrote it.
  const std::string oldLine = withoutNewline(host::journalEntryLine(5, "[]"));
  const auto older = host::readJournalEntry(oldLine);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->change, "");
  EXPECT_EQ(withoutNewline(host::journalEntryLine(5, "[]")).substr(0, 2), "5 ");

  const std::string line = withoutNewline(host::journalEntryLine(5, patch, "c1"));
  const std::vector<std::string> damaged = {
      "5:c2" + line.substr(4),          // another identity: the hash covers it
      "5:" + line.substr(4),            // empty identity
      "5:c 1" + line.substr(4),         // a space inside
      "5:" + std::string(65, 'a') + line.substr(4),
      withoutNewline(host::journalEntryLine(5, patch)).replace(0, 1, "5:c1"),  // identity added later
  };
  for (const auto& d : damaged) EXPECT_FALSE(host::readJournalEntry(d)) << d;

  const auto remembered = host::readJournalRemembered(withoutNewline(host::journalRememberedLine({"c-9", "n00ff.p12"})));
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->change, "c-9");
  EXPECT_EQ(remembered->revision, "n00ff.p12");
  for (const std::string bad : {"C c-9", "C c-9 ", "C c/9 r", "C c-9 r x", "C c-9 \"r\"", "D c-9 r"})
    EXPECT_FALSE(host::readJournalRemembered(bad)) << bad;
  EXPECT_TRUE(host::isChangeId(std::string(64, 'z')));
  EXPECT_FALSE(host::isChangeId(std::string(65, 'z')));
  EXPECT_FALSE(host::isChangeId("ক"));
}

}  // namespace
