// The JSON check accepts exactly RFC 8259's grammar: the parsing corpus of
// JSONTestSuite, the texts where general parsers stray from the grammar, and
// agreement with a plain parser on randomly damaged documents.
#include "json_check.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(JsonCheck, FollowsTheGrammarWhereParsersStray) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      // A NUL byte is no end of the text, and never allowed.
      {"{\"a\":1}\0 not json"s, false},
      {"{\"a\":1}\0"s, false},
      {"\"a\0b\""s, false},
      {"\0"s, false},
      // Lone surrogate escapes are four hex digits like any other escape.
      {"{\"name\":\"কাঠ \\ud83d\"}", true},
      {"\"\\uDE00 tail\"", true},
      {"\"\\uDE00\\uD83D\"", true},
      {"\"\\uD83D\\uDE00\"", true},
      {"\"\\uD83D\\u\"", false},
      {"\"\\uD83\"", false},
      // Only the grammar's white space, and no byte order mark.
      {"\xEF\xBB\xBF{}", false},
      {" \t\r\n{}\n", true},
      {"\f{}", false},
      {"\xC2\xA0{}", false},
      // UTF-8 must be well-formed: no overlong forms, encoded surrogates,
      // code points past U+10FFFF or cut sequences.
      {"\"\xC0\xAF\"", false},
      {"\"\xE0\x80\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xE0\xA6\"", false},
      {"\"\xF4\x8F\xBF\xBF \xED\x9F\xBF \xEF\xBF\xBF\"", true},
      // Control characters only as escapes; DEL is allowed as it is.
      {"\"tab\there\"", false},
      {"\"\x1F\"", false},
      {"\"\x7F\"", true},
      {"\"\\t\\u001f\\/\"", true},
      {"\"\\x41\"", false},
      // Numbers.
      {"-0.5E-3", true}, {"01", false}, {"-", false}, {"1.", false}, {".5", false},
      {"1e", false}, {"1e+", false}, {"+1", false}, {"-01", false}, {"2E+09", true},
      // Structure.
      {"", false}, {" ", false}, {"{} {}", false}, {"[1] x", false}, {"[1,]", false},
      {"{\"a\":1,}", false}, {"{\"a\" 1}", false}, {"{1:1}", false}, {"[,1]", false},
      {"{\"a\":{\"b\":[1,{\"c\":[]}]},\"d\":[[],{}]}", true}, {"[}", false}, {"{]", false},
      {"tru", false}, {"nulll", false}, {"// c\n{}", false}, {"{} /* c */", false},
      {"{\"k\":\"v\",\"k\":\"w\"}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::isOneJsonText(c.text), c.accepted);
  }
}

TEST(JsonCheck, DeepNestingNeedsNoNativeStack) {
  const std::size_t depth = 5'000'000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(host::isOneJsonText(deep));
  EXPECT_FALSE(host::isOneJsonText(deep.substr(0, deep.size() - 1)));
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(200000, '}');
  EXPECT_TRUE(host::isOneJsonText(objects));
}

TEST(JsonCheck, ParsingCorpus) {
  const fs::path corpus = JSON_SUITE_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no JSONTestSuite corpus at " << corpus;
  int ys = 0, ns = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = testing_support::readFile(entry.path());
    if (name.rfind("y_", 0) == 0) {
      EXPECT_TRUE(host::isOneJsonText(bytes)) << name;
      ++ys;
    } else if (name.rfind("n_", 0) == 0) {
      EXPECT_FALSE(host::isOneJsonText(bytes)) << name;
      ++ns;
    }
  }
  EXPECT_GT(ys, 0);
  EXPECT_GT(ns, 0);
}

// Random damage to a state-like document never makes a lone surrogate, a
// NUL or a byte order mark, so there a plain strict parser is the reference.
TEST(JsonCheck, AgreesWithAPlainParserOnDamagedDocuments) {
  const auto reference = [](const std::string& s) { return nlohmann::json::accept(s); };
  const std::string base =
      "{\"version\":2,\"settings\":{\"name\":\"করাত কল \\\"মিল\\\"\",\"logo\":\"data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAA+/=\"},\"logs\":[{\"id\":\"LOG-1\",\"cft\":12.5,\"note\":\"a\\u0041\\n\","
      "\"ok\":true,\"x\":null,\"pcs\":[1,2,-3e2]}],\"sales\":[]}";
  ASSERT_TRUE(reference(base));
  ASSERT_TRUE(host::isOneJsonText(base));
  const std::string alphabet = "\"\\{}[],: u0aZ/\x01\n\xe0\xa6\xac\xff-.e";
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string t = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % t.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: t[at] = c; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: t.erase(at, 1 + random() % 4); break;
      }
      if (t.empty()) t = " ";
    }
    ASSERT_EQ(host::isOneJsonText(t), reference(t)) << t;
  }
}

}  // namespace
