#pragma once
// Header values as HTTP writes them: a list item or a range may stand
// between optional spaces and tabs (OWS), which are no part of the value.

#include <string_view>

namespace host {

inline std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace host
