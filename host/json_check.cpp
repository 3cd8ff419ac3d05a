#include "json_check.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

namespace {

// A recogniser of RFC 8259's grammar and nothing more. General parsers
// differ from the grammar at the edges: some stop at a NUL byte as if the
// text ended there, some refuse a lone surrogate escape such as "\ud83d",
// which the grammar allows and JSON.stringify writes for a text cut inside
// an emoji. The document is stored, never interpreted, so only the grammar
// matters. Nesting is kept on a heap stack, so depth costs no native stack.
class Checker {
 public:
  explicit Checker(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

  bool text() {
    std::vector<char> open;  // '{' or '[' for each container left open
    for (;;) {
      // A value is expected here.
      skipSpace();
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        if (p_ != end_ && *p_ == close) {
          ++p_;
        } else {
          open.push_back(c);
          if (c == '{' && !member()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: a separator, the end of containers, or the end.
      for (;;) {
        skipSpace();
        if (open.empty()) return p_ == end_;
        if (p_ == end_) return false;
        const char top = open.back();
        if (*p_ == ',') {
          ++p_;
          if (top == '{' && !member()) return false;
          break;
        }
        if (*p_ != (top == '{' ? '}' : ']')) return false;
        ++p_;
        open.pop_back();
      }
    }
  }

 private:
  // The key and colon of an object member; its value follows.
  bool member() {
    skipSpace();
    if (p_ == end_ || *p_ != '"' || !string()) return false;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  bool scalar() {
    switch (*p_) {
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  bool digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  bool number() {
    if (*p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  static bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // Skips a run of printable ASCII other than '"' and '\', eight bytes at a
  // time: most of a document is such text (base64 pictures above all).
  void skipPlain() {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end_ - p_ >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p_, 8);
      const std::uint64_t stop = (v & highs) | ((v - ones * 0x20) & ~v & highs) |
                                 hasZero(v ^ (ones * '"')) | hasZero(v ^ (ones * '\\'));
      if (stop) break;
      p_ += 8;
    }
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++p_;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong forms,
  // no encoded surrogates, nothing above U+10FFFF).
  bool multiByte() {
    const auto at = [&](std::ptrdiff_t k) { return static_cast<unsigned char>(p_[k]); };
    const unsigned char b = at(0);
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ < length) return false;
    if (at(1) < low || at(1) > high) return false;
    for (int k = 2; k < length; ++k)
      if (at(k) < 0x80 || at(k) > 0xBF) return false;
    p_ += length;
    return true;
  }

  // A string from its opening quote. A \u escape may name any code unit,
  // a lone surrogate included: the grammar asks for four hex digits only.
  bool string() {
    ++p_;
    for (;;) {
      skipPlain();
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (end_ - p_ < 2) return false;
        const char e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6) return false;
          for (int k = 2; k < 6; ++k)
            if (!isHex(p_[k])) return false;
          p_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                   e == 'r' || e == 't') {
          p_ += 2;
        } else {
          return false;
        }
      } else if (c < 0x20) {
        return false;
      } else if (!multiByte()) {
        return false;
      }
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool isOneJsonText(std::string_view bytes) { return Checker(bytes).text(); }

}  // namespace host
