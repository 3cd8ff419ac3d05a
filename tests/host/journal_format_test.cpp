// The journal's lines: what is written reads back the same, and a line
// that is not exactly one of its kind (cut short, a byte changed by a power
// cut, a hash that does not match) is none. A whole journal read against
// its state.json: where it goes on from, what a crash may cut off, and
// what is damage.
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

TEST(JournalFormat, AWholeJournalReadsAgainstItsStateFile) {
  // state.json A holds change 2; a fold then wrote B, holding change 4.
  const JournalBase a{2, 100, 0xaaaaaaaaaaaaaaaaull}, b{4, 180, 0xbbbbbbbbbbbbbbbbull};
  const std::string header = host::journalHeaderLine({"n1", a});
  const std::string e3 = host::journalEntryLine(3, "[3]"), e4 = host::journalEntryLine(4, "[4]"),
                    e5 = host::journalEntryLine(5, "[5]"), e6 = host::journalEntryLine(6, "[6]");
  const std::string foldB = host::journalFoldLine(b);
  struct Case {
    const char* name;
    std::string text;
    JournalBase state;  // the state.json beside it (only its size and hash count)
    std::optional<std::string> damage;
    bool belongs;
    std::uint64_t base, last;
    std::vector<std::uint64_t> entries;
    std::size_t length;  // of the whole lines
  };
  const std::string afterFold = header + e3 + e4 + e5 + foldB + e6;
  const std::vector<Case> cases = {
      {"header alone", header, a, {}, true, 2, 2, {}, header.size()},
      {"changes on A", header + e3 + e4, a, {}, true, 2, 4, {3, 4}, header.size() + e3.size() + e4.size()},
      // Change 5 came while B was written: it stays after the fold's point.
      {"a fold's state.json in place", afterFold, b, {}, true, 4, 6, {3, 4, 5, 6}, afterFold.size()},
      {"the fold's state.json never landed", afterFold, a, {}, true, 2, 6, {3, 4, 5, 6}, afterFold.size()},
      {"a state.json of no one's", header + e3, {0, 7, 7}, {}, false, 0, 0, {}, 0},
      {"the last entry cut short", header + e3 + e4.substr(0, e4.size() - 3), a, {}, true, 2, 3, {3},
       header.size() + e3.size()},
      {"the last entry without its line end", header + e3 + e4.substr(0, e4.size() - 1), a, {}, true, 2, 3, {3},
       header.size() + e3.size()},
      {"an entry cut short before another", header + e3.substr(0, 6) + "\n" + e4, a, "entry 3 does not read", false,
       0, 0, {}, 0},
      {"an entry out of order", header + e4 + e5, a, "entry 3 does not read", false, 0, 0, {}, 0},
      {"a fold ahead of its changes", header + e3 + foldB + e5, a, "entry 4 does not read", false, 0, 0, {}, 0},
      {"no header", e3 + e4, a, "not a journal of this program", false, 0, 0, {}, 0},
      {"a header cut short", header.substr(0, 20), a, "not a journal of this program", false, 0, 0, {}, 0},
  };
  for (const auto& c : cases) {
    const host::JournalRead read = host::readJournal(c.text, c.state.size, c.state.hash);
    EXPECT_EQ(read.damage, c.damage) << c.name;
    EXPECT_EQ(read.belongs, c.belongs) << c.name;
    if (!c.belongs) continue;
    EXPECT_EQ(read.generation, "n1") << c.name;
    EXPECT_EQ(read.baseSequence, c.base) << c.name;
    EXPECT_EQ(read.sequence, c.last) << c.name;
    EXPECT_EQ(read.length, c.length) << c.name;
    std::vector<std::uint64_t> sequences;
    for (const auto& entry : read.entries) sequences.push_back(entry.sequence);
    EXPECT_EQ(sequences, c.entries) << c.name;
  }
}

// The changes a journal remembers: its remembered lines and the changes
// with an identity, with the revision each made; from a journal that no
// longer belongs to state.json as well, since those changes were applied.
TEST(JournalFormat, AJournalGivesTheChangesItRemembers) {
  const JournalBase a{2, 100, 0xaaaaaaaaaaaaaaaaull};
  const std::string text = host::journalHeaderLine({"n1", a}) + host::journalRememberedLine({"c-old", "n0"}) +
                           host::journalEntryLine(3, "[3]", "c-3") + host::journalEntryLine(4, "[4]") +
                           host::journalEntryLine(5, "[5]", "c-5");
  for (const JournalBase state : {a, JournalBase{2, 101, 0x1ull}}) {
    const auto read = host::readJournal(text, state.size, state.hash);
    ASSERT_FALSE(read.damage);
    EXPECT_EQ(read.belongs, state == a);
    std::vector<std::string> seen;
    for (const auto& r : read.remembered) seen.push_back(r.change + "=" + r.revision + "@" + std::to_string(r.sequence));
    EXPECT_EQ(seen, (std::vector<std::string>{"c-old=n0@0", "c-3=n1.p3@3", "c-5=n1.p5@5"}));
  }
  // An old journal, written before identities, remembers nothing and reads as before.
  const auto old = host::readJournal(host::journalHeaderLine({"n1", a}) + host::journalEntryLine(3, "[3]"), a.size, a.hash);
  EXPECT_TRUE(old.belongs);
  EXPECT_EQ(old.sequence, 3u);
  EXPECT_TRUE(old.remembered.empty());
}

}  // namespace
