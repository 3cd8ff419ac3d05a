#include "router.h"

#include "backup_api.h"
#include "document_api.h"
#include "pictures.h"
#include "static_handler.h"

#include <vector>

namespace host {

namespace {

// Longer targets get 414: the longest redirect this allows, every byte of
// the path escaped, still fits in one header line.
constexpr std::size_t kTargetLimit = 16u * 1024;

// Escapes a path for a Location header.
std::string escapePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
                           std::string_view::npos;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high four bits come first: byte 0xC3 gives 12 and 3, so "%C3". A '%' or '?' in the
      // decoded path is escaped too, or it would be read as an escape or as the start of the
      // query.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

bool isLocalAuthority(std::string_view value, std::string_view scheme, std::uint16_t port) {
  if (value.substr(0, scheme.size()) != scheme) return false;
  value.remove_prefix(scheme.size());
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos || value.substr(colon + 1) != std::to_string(port)) return false;
  const std::string_view name = value.substr(0, colon);
  return name == "127.0.0.1" || name == "localhost";
}

// The target's path, decoded; nullopt when it is no path.
std::optional<std::string> targetPath(std::string_view target) {
  // The query is cut off before decoding, so an escaped "%3F" stays part of the path.
  const std::string_view rawPath = target.substr(0, target.find('?'));
  if (rawPath.empty() || rawPath.front() != '/') return std::nullopt;
  return decodePath(rawPath);
}

// Whether a read may come from any page: only the served site itself,
// which holds nothing of the books. The pictures and everything below
// "/api" read the data folder, or a folder or share the request names, so another site's image,
// script or frame must not reach it even to read.
bool readableByAnyPage(const http::request_header<>& request) {
  const auto method = request.method();
  if (method != http::verb::get && method != http::verb::head) return false;
  const auto path = targetPath(request.target());
  if (!path) return false;
  const auto private_ = [](std::string_view p) {
    return p == "/api" || p.substr(0, 5) == "/api/" || p.substr(0, kPicturePathPrefix.size()) == kPicturePathPrefix;
  };
  return !private_(*path) && !private_(cleanPath(*path));
}

// Only the application itself may use the server. A wrong Host means a page
// reached us through a name that merely resolves to loopback (DNS
// rebinding); an Origin or fetch site of another page means a cross-site
// form, script, image or frame trying to read or overwrite the books, or
// to make the host open a folder (or another machine's share) it names.
bool isForbidden(const http::request_header<>& request, std::uint16_t port) {
  if (request.count(http::field::host) != 1 ||
      !isLocalAuthority(request[http::field::host], "", port))
    return true;
  if (readableByAnyPage(request)) return false;
  if (const auto origin = request.find(http::field::origin); origin != request.end()) {
    if (!isLocalAuthority(origin->value(), "http://", port)) return true;
  }
  if (const auto site = request.find("Sec-Fetch-Site"); site != request.end()) {
    if (site->value() != "same-origin" && site->value() != "none") return true;
  }
  return false;
}

// The target goes into Location as given, so callers escape the path first. The HTML link in the
// body needs its own escaping on top, because '&' and the single quote are left plain in a path.
Reply redirect(const Request& request, std::string_view target) {
  Reply reply{http::status::moved_permanently, request.version()};
  reply.set(http::field::location, target);
  if (request.method() == http::verb::get || request.method() == http::verb::head) {
    reply.set(http::field::content_type, "text/html; charset=utf-8");
    std::string html;
    for (char c : target) {
      switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&#34;"; break;
        case '\'': html += "&#39;"; break;
        default: html.push_back(c);
      }
    }
    reply.body().own("<a href=\"" + html + "\">Moved Permanently</a>.\n\n");
  }
  return reply;
}

Reply route(const Request& request, const ServeSettings& settings) {
  if (isForbidden(request, settings.port)) {
    Reply reply{http::status::forbidden, request.version()};
    reply.set(http::field::cache_control, "no-store");
    setErrorReply(reply, http::status::forbidden, "forbidden");
    return reply;
  }
  const std::string_view target = request.target();
  if (target.size() > kTargetLimit) {
    Reply reply{http::status::uri_too_long, request.version()};
    setErrorReply(reply, http::status::uri_too_long, "414 URI Too Long");
    reply.keep_alive(false);
    return reply;
  }
  const auto mark = target.find('?');
  // The query keeps its '?', so it can be appended to a redirect unchanged, and is empty when
  // there is none.
  const std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark);
  const auto path = targetPath(target);
  if (!path) {
    Reply reply{http::status::bad_request, request.version()};
    setErrorReply(reply, http::status::bad_request, "400 Bad Request");
    reply.keep_alive(false);
    return reply;
  }
  // Picture names are judged exactly as they came, before any cleaning.
  if (path->compare(0, kPicturePathPrefix.size(), kPicturePathPrefix) == 0)
    return pictureFile(request, *path, settings.dataFolder());
  const std::string clean = cleanPath(*path);
  // "/api" is already clean, so without this line it would miss the "/api/" prefix test below and
  // end up in the site handler.
  if (clean == "/api") return redirect(request, "/api/" + std::string(query));
  // The client is sent to the clean address instead of being served under the other one:
  // "/a//b/../c?x=1" goes to "/a/c?x=1". The path was decoded, hence the new escaping.
  if (clean != *path) return redirect(request, escapePath(clean) + std::string(query));
  if (clean == kPictureUploadPath) return pictureUpload(request, settings.dataFolder());
  if (clean.compare(0, 5, "/api/") == 0) return apiHandler(request, clean, settings.dataFolder);
  return staticHandler(request, clean);
}

}  // namespace

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      // At the root there is nothing to remove, so ".." is dropped and the result cannot climb
      // above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (const auto& part : parts) {
    out.push_back('/');
    out.append(part);
  }
  if (out.empty()) return "/";
  // Judged by the last character of the input: "/a/" keeps its slash, "/a/." becomes "/a".
  if (!path.empty() && path.back() == '/') out.push_back('/');
  return out;
}

bool wantsBody(const http::request_header<>& header, const ServeSettings& settings) {
  if (isForbidden(header, settings.port) || header.target().size() > kTargetLimit) return false;
  const auto path = targetPath(header.target());
  // An unclean path is answered with a redirect, which needs no body.
  if (!path || cleanPath(*path) != *path) return false;
  if (*path == kPictureUploadPath) return header.method() == http::verb::post;
  return acceptsBody(header.method(), *path);
}

// Makes none of the checks of wantsBody, so its answer means something only once that has returned
// true.
bool spoolsBody(const http::request_header<>& header) {
  const auto path = targetPath(header.target());
  return path && backupSpoolsBody(header.method(), *path);
}

void refuseFraming(Reply& reply) {
  reply.set("X-Frame-Options", "DENY");
  reply.set("Content-Security-Policy", "frame-ancestors 'none'");
}

Reply handleRequest(const Request& request, const ServeSettings& settings) {
  Reply reply = route(request, settings);
  // Framed by another site, the signed-in app could be made to act on a
  // click the owner meant for that site.
  refuseFraming(reply);
  reply.keep_alive(request.keep_alive() && reply.keep_alive());
  // A reply to HEAD says how long the body would be and carries none.
  const auto length = reply.body().view().size();
  reply.content_length(length);
  if (request.method() == http::verb::head) reply.body().clear();
  return reply;
}

}  // namespace host
