#pragma once
#include <string_view>

namespace host {

// Whether the bytes are exactly one well-formed JSON text (RFC 8259): one
// value with optional white space around it. Judged by nlohmann::json.
bool isOneJsonText(std::string_view bytes);

}  // namespace host
