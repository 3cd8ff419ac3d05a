#pragma once
// The whole answer to a request, apart from its socket: the checks every
// request passes (Host, Origin, Sec-Fetch-Site, the target's length), the
// redirects to a clean path, then the document, history and backup
// requests, the pictures, or the embedded site. server.cpp feeds it.

#include "data_dir.h"
#include "http_types.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct ServeSettings {
  // The port the listener really has; the only Host and Origin accepted name
  // the loopback address or "localhost" with this port.
  std::uint16_t port = 0;
  // How long a connection has to deliver a request's header block, counted
  // from its first byte (from the connection's start for the first request).
  std::chrono::milliseconds headerTimeout{10000};
  // How long a body may go without a byte arriving before it is given up:
  // a sender that stops, or a Content-Length that promises more than comes,
  // must not hold a connection and a scratch file for ever.
  std::chrono::milliseconds bodyTimeout{30000};
  // How many bodies are read at once; a request with a body beyond them is
  // answered 503 without its body read, so that stalled uploads can never
  // use up the file handles the books are served with.
  std::size_t bodiesAtOnce = 16;
  // The folder of the documents, asked afresh (and made again if it was
  // removed) for every document read or write.
  std::function<std::filesystem::path()> dataFolder = dataDir;
};

// The whole answer to one request, without any socket: the safety checks,
// the router's redirects, then the document API or the site.
Reply handleRequest(const Request& request, const ServeSettings& settings);

// Sets the headers by which no page of another site may frame a reply;
// every reply carries them, the server's own refusals too.
void refuseFraming(Reply& reply);

// Whether the request's body is to be read: its header alone decides (the
// safety checks, the method and the path), so a request that will be
// refused or answered without its body never has it read.
bool wantsBody(const http::request_header<>& header, const ServeSettings& settings);

// Whether a body that is to be read goes to a scratch file in the data
// folder instead of memory (see BodyBytes::spoolTo).
bool spoolsBody(const http::request_header<>& header);

// A URL path in clean form: one slash between elements, no "." or ".."
// elements, a leading slash, and a trailing slash kept where it was.
std::string cleanPath(std::string_view path);

}  // namespace host
