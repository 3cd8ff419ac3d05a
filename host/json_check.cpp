#include "json_check.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>

namespace host {

namespace {

// Inside a string, any run of printable ASCII other than '"' and '\' is
// valid content of any length, so the lexer ends in the same state after
// one such character as after the whole run. This iterator walks the text
// and yields such a run as its first character only; everything else (the
// structure, numbers, escapes and their hex digits, control characters and
// every byte of a multi-byte character) is yielded unchanged. The verdict
// of the parser is therefore the same, while a document that is mostly
// base64 pictures shrinks to a small fraction for it to read.
class ShorteningIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  ShorteningIterator() = default;
  ShorteningIterator(const char* at, const char* end) : at_(at), end_(end) {}

  reference operator*() const { return *at_; }
  bool operator==(const ShorteningIterator& other) const { return at_ == other.at_; }
  bool operator!=(const ShorteningIterator& other) const { return at_ != other.at_; }

  ShorteningIterator& operator++() {
    const unsigned char c = static_cast<unsigned char>(*at_++);
    switch (state_) {
      case State::Outside:
        if (c == '"') state_ = State::InString;
        break;
      case State::InString:
        if (c == '"') {
          state_ = State::Outside;
        } else if (c == '\\') {
          state_ = State::Escape;
        } else if (isPlain(c)) {
          while (at_ != end_ && isPlain(static_cast<unsigned char>(*at_))) ++at_;
        }
        break;
      case State::Escape:
        if (c == 'u') {
          state_ = State::Hex;
          hexLeft_ = 4;
        } else {
          state_ = State::InString;
        }
        break;
      case State::Hex:
        if (--hexLeft_ == 0) state_ = State::InString;
        break;
    }
    return *this;
  }

  ShorteningIterator operator++(int) {
    ShorteningIterator before = *this;
    ++*this;
    return before;
  }

 private:
  enum class State { Outside, InString, Escape, Hex };

  static bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  State state_ = State::Outside;
  int hexLeft_ = 0;
};

}  // namespace

bool isOneJsonText(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  return nlohmann::json::accept(ShorteningIterator(begin, end), ShorteningIterator(end, end));
}

}  // namespace host
