#pragma once
// Base64 (RFC 4648, the standard alphabet with padding), for pictures
// carried inside a backup as data URLs.

#include <optional>
#include <string>
#include <string_view>

namespace host {

std::string base64(std::string_view bytes);

// The bytes of a base64 text; padding may be left off. nullopt for a
// character outside the alphabet.
std::optional<std::string> unbase64(std::string_view text);

}  // namespace host
