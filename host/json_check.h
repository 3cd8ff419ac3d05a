#pragma once
#include <string_view>

namespace host {

// Whether the bytes are exactly one JSON text by RFC 8259's grammar: one
// value with optional white space around it, in well-formed UTF-8. Nothing
// the grammar allows is refused (a lone surrogate escape is allowed), and
// nothing else passes (a NUL byte anywhere, a byte order mark, comments).
bool isOneJsonText(std::string_view bytes);

}  // namespace host
