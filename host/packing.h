#pragma once
// The books packed for the page's start-up read. A large document crosses
// into the page far faster as a few megabytes of raw DEFLATE that the page
// unpacks itself (DecompressionStream) than as its own bytes; a
// Content-Encoding would not help, as the browser unpacks that before the
// page gets it.

#include <string>
#include <string_view>

namespace host {

// Whether a request's query asks for the packed form: "packed=deflate-raw".
bool asksPacked(std::string_view target);

// `bytes` as raw DEFLATE (RFC 1951, no zlib or gzip wrapper), made for
// speed over size.
std::string deflateRaw(std::string_view bytes);

}  // namespace host
