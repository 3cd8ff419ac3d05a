// Fuzzing the path a change to the books takes: the request's header parse
// and the checks made on the header alone, the JSON check of the body, and
// the patch applied to the document (or refused, changing nothing).
//
// Each input is one raw HTTP request. Besides the host's answer, the patch
// in a body is applied to a document held here and taken back again: the
// document must be exactly as before, whether the patch applied or not.
#include "journal_format.h"
#include "json_patch.h"
#include "live_state.h"
#include "router.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBooks =
    R"({"version":2,"settings":{"name":"করাত কল","a/b":1,"m~n":[true,null]},"sales":[{"id":"s1","qty":2.5,)"
    R"("lines":[{"item":"teak","cft":1}]},{"id":"s2","qty":1}],"items":{"teak":{"stock":100}},"":{"":0}})";

// A folder in memory where the system has one, so that the flushes of the
// journal cost next to nothing.
fs::path dataFolder() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("sawmill-fuzz-" + std::to_string(::getpid()));
  }();
  return folder;
}

// The books as they start, written afresh now and then so that changes
// never pile up.
void freshBooks() {
  std::error_code ignored;
  fs::remove_all(dataFolder(), ignored);
  fs::create_directories(dataFolder());
  std::ofstream(dataFolder() / "state.json", std::ios::binary) << kBooks;
}

void checkUndo(std::string_view body) {
  static const nlohmann::ordered_json books = nlohmann::ordered_json::parse(kBooks);
  const auto patch = host::parseJsonValue(body);
  if (!patch || !host::isJsonPatch(*patch)) return;
  nlohmann::ordered_json document = books;
  host::PatchUndo undo;
  const auto failed = host::applyJsonPatch(document, *patch, undo);
  if (!failed) {
    (void)document.dump();
    undo.rollback(document);
  }
  if (document != books) std::abort();
}

// The journal's lines: any bytes read as a line are taken or refused
// without fault, and a change written with any patch text reads back as
// that text.
void checkJournalLines(std::string_view bytes) {
  const auto line = bytes.substr(0, bytes.find('\n'));
  (void)host::readJournalHeader(line);
  (void)host::readJournalFold(line);
  if (const auto entry = host::readJournalEntry(line)) {
    std::string again = host::journalEntryLine(entry->sequence, entry->patch);
    again.pop_back();
    const auto reread = host::readJournalEntry(again);
    if (!reread || reread->sequence != entry->sequence || reread->patch != entry->patch) std::abort();
  }
  if (line.size() != bytes.size()) return;  // a text with a line break is not one change
  std::string written = host::journalEntryLine(9, bytes);
  written.pop_back();
  const auto back = host::readJournalEntry(written);
  if (!back || back->sequence != 9 || back->patch != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  if (runs++ % 256 == 0) {
    host::setFoldPolicy({std::chrono::hours(1), 1000000});
    freshBooks();
  }
  namespace http = boost::beast::http;
  http::request_parser<host::RequestBody> parser;
  parser.eager(true);
  parser.header_limit(1u << 20);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  boost::beast::error_code ec;
  try {
    parser.put(boost::asio::const_buffer(data, size), ec);
    if (!ec && parser.need_eof()) parser.put_eof(ec);
  } catch (const std::length_error&) {
    return 0;
  }
  checkJournalLines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ec || !parser.is_header_done()) return 0;
  host::ServeSettings settings;
  settings.port = 28741;
  settings.dataFolder = [] { return dataFolder(); };
  if (!host::wantsBody(parser.get().base(), settings) && !parser.is_done()) return 0;
  if (!parser.is_done()) return 0;
  host::Request request = parser.release();
  checkUndo(request.body().view());
  const host::Reply reply = host::handleRequest(request, settings);
  // Whatever was answered, the books still read.
  if (reply.result_int() == 200 && request.method() == http::verb::patch) {
    if (host::readState(dataFolder(), std::nullopt).outcome != host::StateRead::Outcome::Read) std::abort();
  }
  return 0;
}
