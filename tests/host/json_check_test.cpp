// The JSON check must give exactly nlohmann::json::accept's verdict, also on
// the texts where shortening runs inside strings could go wrong: escapes,
// \u sequences, control characters, broken UTF-8, and random damage.
#include "json_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

bool reference(const std::string& s) { return nlohmann::json::accept(s.data(), s.data() + s.size()); }

TEST(JsonCheck, AgreesWithThePlainParserOnHandPickedTexts) {
  const std::vector<std::string> texts = {
      "", " ", "null", " null ", "nul", "nulll", "true", "tru", "\"\"", "\"", "\"abc", "\"abc\"",
      "\"abc\" x", "{} {}", "[1] x", "{\"a\":1}", "{\"a\" 1}", "{\"aaaa\":\"bbbb\",}", "[1,2,3]",
      "[1,2,]", "1e5", "-0.5E-3", "01", "\"a\\u0041b\"", "\"\\u00zz\"", "\"\\u00\"", "\"\\u0\"",
      "\"\\uD83D\\uDE00\"", "\"\\uD83D\"", "\"\\uDE00 tail\"", "\"a\\\"b\"", "\"a\\\\\"",
      "\"a\\\\\\\"\"", "\"a\\qb\"", "\"a\\/b\"", "\"tab\there\"", "\"new\nline\"",
      "\"\x7f del\"", "\"বাংলা\"", "\"\xe0\xa6\"", "\"\xff\"", "\"\xc3\xa9t\xc3\xa9\"",
      "{\"k\":\"v\", \"k\":\"w\"}", "[\"aaaa\\\"]", "\"aaaa\\\"", "\"aaaa\\u1234\"",
      "\"aaaa\\u12345678\"", "[\"abc\", tru]", "[\"abc\" \"def\"]", "{\"a\":\"b\":\"c\"}",
      "\"abc\"\"def\"", "// c\n{}", "{} /* c */", "[\"a\" , \"b\"]",
  };
  for (const auto& t : texts) EXPECT_EQ(host::isOneJsonText(t), reference(t)) << t;
}

TEST(JsonCheck, AgreesWithThePlainParserOnDamagedDocuments) {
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
