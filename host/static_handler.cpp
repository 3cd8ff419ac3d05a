/*
 * Answers requests for the embedded site files and works out which bytes of a file a Range header
 * asks for. staticHandler turns the path into a flat file name, looks it up by binary search,
 * settles the content type from the extension or else from the bytes, and passes the bytes to
 * selectRange. That has parseRange read the header and turns the outcome into the whole file, a
 * 206 part or a 416 error. No state is kept here between requests.
 */
#include "static_handler.h"

#include "header_values.h"
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace host {

namespace {

struct MimeType {
  std::string_view extension;
  std::string_view type;
};

// The array size is part of the type: a spare entry would have an empty extension, which never
// matches because the one looked up starts with a dot.
constexpr std::array<MimeType, 5> kMimeTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".webp", "image/webp"},
}};

// Looks at the last path segment from its last dot, so "/app.min.js" gives ".js". Without a slash
// rfind returns npos, and npos + 1 wraps to 0, which takes the whole path. The match is
// case-sensitive, and an empty result leaves staticHandler to sniff the content.
std::string_view typeByExtension(std::string_view path) {
  const std::string_view last = path.substr(path.rfind('/') + 1);
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = last.substr(dot);
  for (const auto& m : kMimeTypes)
    if (m.extension == ext) return m.type;
  return {};
}

// A file with no listed type is typed from its content: text when its start
// holds no binary bytes (the manifest is JSON text), else octet-stream.
std::string_view sniffType(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 512);
  for (unsigned char c : head) {
    // c is unsigned so that UTF-8 bytes from 0x80 up count as text; as negative signed values they
    // would fall below 0x20. An empty file holds no binary byte and so is text too.
    const bool binary = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B;
    if (binary) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// Whole stands for several satisfiable ranges. Invalid and NoOverlap both end in a 416 and differ
// only in the message.
enum class RangeOutcome { Whole, One, Invalid, NoOverlap };

// The whole string has to be digits: from_chars takes no plus sign or leading space and reports a
// value past 64 bits, and the check of end refuses trailing characters, as in "12x".
bool parseNumber(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Reads a "bytes=" Range header. One satisfiable range is served as such;
// several ranges get the whole file, which the protocol allows.
RangeOutcome parseRange(std::string_view header, std::uint64_t size, ByteRange& out) {
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return RangeOutcome::Invalid;
  std::string_view rest = header.substr(unit.size());
  int count = 0;
  bool noOverlap = false;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view spec = trimOws(rest.substr(0, comma));
    if (!spec.empty()) {
      const auto dash = spec.find('-');
      if (dash == std::string_view::npos) return RangeOutcome::Invalid;
      const std::string_view first = trimOws(spec.substr(0, dash));
      const std::string_view last = trimOws(spec.substr(dash + 1));
      ByteRange r;
      if (first.empty()) {
        std::uint64_t suffix;
        if (!parseNumber(last, suffix)) return RangeOutcome::Invalid;
        if (suffix == 0) {
          noOverlap = true;
        } else {
          // A suffix counts back from the end: "-300" over 1000 bytes gives {700, 300}. The cut to
          // size keeps the subtraction from wrapping, so "-5000" gives {0, 1000}.
          suffix = std::min(suffix, size);
          r = {size - suffix, suffix};
          out = r;
          ++count;
        }
      } else {
        std::uint64_t start;
        if (!parseNumber(first, start)) return RangeOutcome::Invalid;
        // Tested before the last position is read, so "1000-5" over 1000 bytes is NoOverlap, not
        // Invalid. Past this test size is at least 1, and size - 1 cannot wrap.
        if (start >= size) {
          noOverlap = true;
        } else {
          std::uint64_t end = size - 1;
          if (!last.empty()) {
            if (!parseNumber(last, end) || end < start) return RangeOutcome::Invalid;
            // The last position is inclusive: "200-4999" over 1000 bytes is cut to 999 and gives
            // {200, 800}.
            end = std::min(end, size - 1);
          }
          out = {start, end - start + 1};
          ++count;
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  // Ranges that miss the file matter only when none fits: over 1000 bytes "0-9,2000-" is still
  // One, with out holding 0-9. A list of empty items, as in "bytes=,", has neither and is Invalid.
  if (count == 0) return noOverlap ? RangeOutcome::NoOverlap : RangeOutcome::Invalid;
  return count == 1 ? RangeOutcome::One : RangeOutcome::Whole;
}

}  // namespace

std::optional<Asset> findAsset(std::string_view name) {
  const auto assets = siteAssets();
  // The search relies on siteAssets being sorted by name. lower_bound may stop at a larger name,
  // hence the equality test after it.
  const auto it = std::lower_bound(assets.begin(), assets.end(), name,
                                   [](const Asset& a, std::string_view n) { return a.name < n; });
  if (it == assets.end() || it->name != name) return std::nullopt;
  return *it;
}

Reply staticHandler(const Request& request, std::string_view path) {
  Reply reply{http::status::ok, request.version()};
  // The path must not be empty, as substr(1) below would throw on it.
  if (path == "/") path = "/app.html";
  if (const auto type = typeByExtension(path); !type.empty())
    reply.set(http::field::content_type, type);
  reply.set(http::field::cache_control, "no-cache");

  // The site is one flat folder: a name with a further slash is no file.
  const std::string_view name = path.substr(1);
  const auto asset = name.find('/') == std::string_view::npos ? findAsset(name) : std::nullopt;
  if (!asset) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return reply;
  }
  // The page starts reading the books at once, while its script still
  // loads: with years of books that read is most of the start-up.
  if (name == "app.html") reply.set(http::field::link, "</api/state?packed=deflate-raw>; rel=preload; as=fetch; crossorigin");
  const std::string_view bytes = asset->bytes;
  if (reply.find(http::field::content_type) == reply.end())
    reply.set(http::field::content_type, sniffType(bytes));
  if (const auto slice = selectRange(reply, request, bytes)) reply.body().share(*slice);
  return reply;
}

std::optional<std::string_view> selectRange(Reply& reply, const Request& request,
                                            std::string_view bytes) {
  reply.set(http::field::accept_ranges, "bytes");
  const auto range = request.find(http::field::range);
  // The files carry no validator, so a conditional range never matches and
  // the whole file is sent.
  if (range != request.end() && request.find(http::field::if_range) == request.end()) {
    ByteRange r;
    const RangeOutcome outcome = parseRange(range->value(), bytes.size(), r);
    if (outcome == RangeOutcome::One) {
      reply.result(http::status::partial_content);
      reply.set(http::field::content_range, "bytes " + std::to_string(r.start) + "-" +
                                                std::to_string(r.start + r.length - 1) + "/" +
                                                std::to_string(bytes.size()));
      return bytes.substr(r.start, r.length);
    }
    // Whole falls through to the full bytes and leaves the reply's status as it was.
    if (outcome != RangeOutcome::Whole) {
      reply.set(http::field::content_range, "bytes */" + std::to_string(bytes.size()));
      setErrorReply(reply, http::status::range_not_satisfiable,
                    outcome == RangeOutcome::NoOverlap ? "invalid range: failed to overlap"
                                                       : "invalid range");
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace host
