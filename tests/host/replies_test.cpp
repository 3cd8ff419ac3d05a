// The whole answer to each request, without sockets: the site, the
// document API, the router and the safety checks, over a data folder of the
// test's own.
#include "router.h"
#include "test_support.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace http = boost::beast::http;
using testing_support::Answer;
using testing_support::lower;
using testing_support::readFile;
using testing_support::siteDir;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::Headers;

// Each test here writes a request out as raw text, runs it through a Beast parser in memory and
// hands the parsed message to host::handleRequest together with settings_. The reply is flattened
// into an Answer with its status, lower-cased header names and body, and the tests compare those
// with literals or with bytes on disk. GoogleTest builds a new fixture for each test, so a
// document stored by one test is not seen by the next. Within one test the folder is shared, and
// the order of the requests matters.
class Replies : public ::testing::Test {
 protected:
  // The member initialisers have run by the time this body starts, so dataDir_ already has its
  // value when the lambda copies it. The copy means the callback does not depend on the fixture's
  // own member.
  Replies() {
    // No socket is opened on this port. The number matters because the Host and Origin checks
    // compare against it, and host() builds the matching header text from the same setting.
    settings_.port = 28741;
    // Made afresh on each call, like the real data folder.
    settings_.dataFolder = [dir = dataDir_] {
      // Existing folders are no error here and missing parents are made too, so the callback can
      // run any number of times. The test that deletes the folder between requests depends on
      // this.
      fs::create_directories(dir);
      return dir;
    };
  }

  std::uint16_t port() const { return settings_.port; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  // The two optionals keep "absent" apart from "present but empty". A body of nullopt and a body
  // of "" are separate rows in the table below, and nullopt for hostHeader is what the "no host"
  // row passes, while ordinary requests use the default.
  std::string request(const std::string& method, const std::string& target, const Headers& headers = {},
                      const std::optional<std::string>& body = std::nullopt,
                      const std::optional<std::string>& hostHeader = std::string()) const {
    return testing_support::rawRequest(host(), method, target, headers, body, hostHeader);
  }

  // Parses the raw request as the server would and answers it.
  Answer exchange(const std::string& raw, bool = false) const {
    http::request_parser<host::RequestBody> parser;
    // Without eager mode the parser stops after the header, and the single put below would leave
    // the body unread.
    parser.eager(true);
    // Beast limits request bodies by default. Lifting the limit keeps the parser from rejecting a
    // large body before the handler has seen it.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code ec;
    parser.put(net::const_buffer(raw.data(), raw.size()), ec);
    // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning Answer cannot do. After a parse failure the code therefore goes on to
    // call the handler.
    EXPECT_FALSE(ec) << ec.message();
    // Catches a raw request that is cut short, for example one whose declared length is greater
    // than the body that follows.
    EXPECT_TRUE(parser.is_done());
    const host::Reply reply = host::handleRequest(parser.release(), settings_);
    Answer a;
    a.status = static_cast<int>(reply.result_int());
    // Header names are case-insensitive in HTTP, so lowering them lets the tests look up
    // "content-type" however the reply spells it. If a field occurs twice, the later value
    // replaces the earlier one.
    for (const auto& field : reply) a.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    a.body = std::string(reply.body().view());
    return a;
  }

  Answer get(const std::string& target) const { return exchange(request("GET", target)); }
  Answer post(const std::string& target, const std::string& body, const Headers& headers = {}) const {
    return exchange(request("POST", target, headers, body));
  }

  // Must stay declared before dataDir_, which is initialised from it; members are initialised in
  // order of declaration.
  TempDir root_;
  // Just a path at this point. The folder appears when the callback runs, or when a test creates
  // it to set up a failure.
  fs::path dataDir_ = root_.path() / "Quillvane" / "VadIdev";
  host::ServeSettings settings_;
};


// The rows run in order against one data folder, and none of them may store anything. A row whose
// POST succeeded would spoil later rows that expect "null", as well as the file checks after the
// loop.
TEST_F(Replies, RepliesFollowTheTable) {
  const std::string appHtml = readFile(siteDir / "app.html");
  const std::string origin = "http://" + host();
  const std::string localOrigin = "http://localhost:" + std::to_string(port());
  // A body of nullopt means the body is not compared, whereas "" demands an empty one: the
  // redirect of a POST must have no body, while the redirects of GETs leave theirs unchecked.
  // Empty type, cache and location are compared like other values and stand for a header that is
  // not there.
  struct Case {
    std::string name;
    std::string raw;
    int status;
    std::string type;
    std::string cache;
    std::optional<std::string> body;
    std::string location = "";
  };
  const std::string text = "text/plain; charset=utf-8";
  const std::string jsonType = "application/json";
  // In the NUL row the explicit length is essential: 7 bytes of {"a":1}, the NUL, a space, an x
  // and the literal's own terminator make 11. Without it the string would end at the first NUL,
  // leaving valid JSON that would be stored. The "foreign origin on put" row fixes the order of
  // the checks: it expects 403 and not 405, so the origin is judged before the method.
  const std::vector<Case> cases = {
      {"root is app.html", request("GET", "/"), 200, "text/html; charset=utf-8", "no-cache", appHtml},
      {"app.html", request("GET", "/app.html"), 200, "text/html; charset=utf-8", "no-cache", appHtml},
      {"script", request("GET", "/sawmill-app.js"), 200, "text/javascript; charset=utf-8", "no-cache", std::nullopt},
      {"manifest", request("GET", "/manifest.webmanifest"), 200, text, "no-cache", std::nullopt},
      {"png", request("GET", "/brand-icon-192.png"), 200, "image/png", "no-cache", std::nullopt},
      {"webp", request("GET", "/brand-logo.webp"), 200, "image/webp", "no-cache", std::nullopt},
      {"svg", request("GET", "/sawmill-icon.svg"), 200, "image/svg+xml", "no-cache", std::nullopt},
      {"escaped name", request("GET", "/app%2Ehtml"), 200, "text/html; charset=utf-8", "no-cache", appHtml},
      {"query ignored", request("GET", "/app.html?v=2"), 200, "text/html; charset=utf-8", "no-cache", appHtml},
      {"missing file", request("GET", "/missing.js"), 404, text, "no-cache", "404 page not found\n"},
      {"no subfolders", request("GET", "/src/main.js"), 404, text, "no-cache", "404 page not found\n"},
      {"file with a slash", request("GET", "/app.html/"), 404, text, "no-cache", "404 page not found\n"},
      {"api root", request("GET", "/api/"), 404, text, "no-store", "404 page not found\n"},
      {"api other case", request("GET", "/api/State"), 404, text, "no-store", "404 page not found\n"},
      {"api slash added", request("GET", "/api/state/"), 404, text, "no-store", "404 page not found\n"},
      {"api unknown", request("POST", "/api/other", {}, "{}"), 404, text, "no-store", "404 page not found\n"},
      {"api unknown js", request("GET", "/api/app.js"), 404, text, "no-store", "404 page not found\n"},
      {"state before a write", request("GET", "/api/state"), 200, jsonType, "no-store", "null"},
      {"account before a write", request("GET", "/api/account"), 200, jsonType, "no-store", "null"},
      {"state with query", request("GET", "/api/state?x=1"), 200, jsonType, "no-store", "null"},
      {"api redirect", request("GET", "/api"), 301, "text/html; charset=utf-8", "", std::nullopt, "/api/"},
      {"api redirect keeps query", request("GET", "/api?a=b"), 301, "text/html; charset=utf-8", "", std::nullopt, "/api/?a=b"},
      {"dot dot", request("GET", "/x/../app.html"), 301, "text/html; charset=utf-8", "", std::nullopt, "/app.html"},
      {"double slash", request("GET", "//api//state"), 301, "text/html; charset=utf-8", "", std::nullopt, "/api/state"},
      {"dot", request("GET", "/./app.html?q"), 301, "text/html; charset=utf-8", "", std::nullopt, "/app.html?q"},
      {"redirect of a post", request("POST", "/api/./state", {}, "{}"), 301, "", "", "", "/api/state"},
      {"bad escape", request("GET", "/%zz"), 400, text, "", std::nullopt},
      {"put", request("PUT", "/api/state", {}, "{}"), 405, text, "no-store", "method\n"},
      {"delete", request("DELETE", "/api/state"), 405, text, "no-store", "method\n"},
      {"patch", request("PATCH", "/api/account", {}, "{}"), 405, text, "no-store", "method\n"},
      {"options", request("OPTIONS", "/api/state"), 405, text, "no-store", "method\n"},
      {"lower-case get", request("get", "/api/state"), 405, text, "no-store", "method\n"},
      {"empty body", request("POST", "/api/state", {}, ""), 400, text, "no-store", "invalid json\n"},
      {"no body", request("POST", "/api/state"), 400, text, "no-store", "invalid json\n"},
      {"two values", request("POST", "/api/state", {}, "{} {}"), 400, text, "no-store", "invalid json\n"},
      {"stray text", request("POST", "/api/state", {}, "[1] x"), 400, text, "no-store", "invalid json\n"},
      {"cut object", request("POST", "/api/state", {}, "{\"a\":"), 400, text, "no-store", "invalid json\n"},
      {"comment", request("POST", "/api/state", {}, "{} // c"), 400, text, "no-store", "invalid json\n"},
      {"NUL after a value", request("POST", "/api/state", {}, std::string("{\"a\":1}\0 x", 11)), 400, text, "no-store", "invalid json\n"},
      // The safety checks.
      {"foreign host", request("GET", "/", {}, std::nullopt, std::string("evil.example:" + std::to_string(port()))), 403, text, "no-store", "forbidden\n"},
      {"other port", request("GET", "/api/state", {}, std::nullopt, std::string("127.0.0.1:1")), 403, text, "no-store", "forbidden\n"},
      {"no host", request("GET", "/app.html", {}, std::nullopt, std::nullopt), 403, text, "no-store", "forbidden\n"},
      {"localhost host", request("GET", "/api/state", {}, std::nullopt, std::string("localhost:" + std::to_string(port()))), 200, jsonType, "no-store", "null"},
      {"foreign origin", request("POST", "/api/state", {{"Origin", "http://evil.example"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"null origin", request("POST", "/api/state", {{"Origin", "null"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"https origin", request("POST", "/api/state", {{"Origin", "https://" + host()}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"cross-site fetch", request("POST", "/api/state", {{"Sec-Fetch-Site", "cross-site"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"same-site fetch", request("POST", "/api/state", {{"Sec-Fetch-Site", "same-site"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"foreign origin on put", request("PUT", "/api/state", {{"Origin", "http://evil.example"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"foreign origin may read the site", request("GET", "/app.html", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}), 200, "text/html; charset=utf-8", "no-cache", appHtml},
      {"foreign origin may not read the books", request("GET", "/api/state", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}), 403, text, "no-store", "forbidden\n"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to each failure message, since all rows fail on the same source lines.
    SCOPED_TRACE(c.name);
    const Answer a = exchange(c.raw);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a["content-type"], c.type);
    EXPECT_EQ(a["cache-control"], c.cache);
    if (c.body) {
      EXPECT_EQ(a.body, *c.body);
    }
    EXPECT_EQ(a["location"], c.location);
    // Checks both directions: errors must carry the header, and successes and redirects must not.
    EXPECT_EQ(a.has("x-content-type-options"), c.status >= 400);
    if (c.status >= 400) {
      EXPECT_EQ(a["x-content-type-options"], "nosniff");
    }
    EXPECT_FALSE(a.has("last-modified"));
    // Only the page asks for the books ahead of its script.
    const bool page = c.status == 200 && c.body == appHtml;
    EXPECT_EQ(a["link"], page ? "</api/state?packed=deflate-raw>; rel=preload; as=fetch; crossorigin" : "") << c.name;
    // rfind with position 0 can match only at the start, so it returns 0 exactly when the name
    // begins with the prefix. No reply may grant another origin access.
    for (const auto& [name, value] : a.headers) EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
  }
  // Nothing refused was written.
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  // Has to come before the loop below, whose accepted posts create account.json.
  EXPECT_FALSE(fs::exists(dataDir_ / "account.json"));

  // The application's own requests pass the checks.
  for (const Headers& own : {Headers{{"Origin", origin}, {"Sec-Fetch-Site", "same-origin"}},
                             Headers{{"Origin", localOrigin}}, Headers{{"Sec-Fetch-Site", "none"}}}) {
    EXPECT_EQ(post("/api/account", "{}", own).status, 200);
  }
}

// Names go into the target unescaped and entries are read as plain files, so the test relies on a
// flat site folder with names that need no escaping.
TEST_F(Replies, ServesEverySiteFileByteForByte) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(siteDir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = readFile(entry.path());
    const Answer a = get("/" + name);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, bytes);
    EXPECT_EQ(a["content-length"], std::to_string(bytes.size()));
    EXPECT_EQ(a["accept-ranges"], "bytes");
    ++files;
  }
  // Keeps the test from passing without having compared anything, should the staged folder be
  // empty.
  EXPECT_GE(files, 2);
  // The staged site is what web/ holds.
  EXPECT_EQ(readFile(siteDir / "app.html"), readFile(fs::path(WEB_DIR) / "app.html"));
}

TEST_F(Replies, HeadAndRanges) {
  const std::string appHtml = readFile(siteDir / "app.html");
  const std::string size = std::to_string(appHtml.size());

  const Answer head = exchange(request("HEAD", "/"), /*head=*/true);
  EXPECT_EQ(head.status, 200);
  // HEAD announces the length a GET would have, though no body follows.
  EXPECT_EQ(head["content-length"], size);
  EXPECT_EQ(head["content-type"], "text/html; charset=utf-8");
  EXPECT_TRUE(head.body.empty());

  // HEAD is no way to read a document: it is refused like any other method
  // but GET and POST, and the error replies announce their length only.
  struct HeadCase {
    std::string target;
    int status;
    std::string cache;
    std::string length;
  };
  // The lengths are those of the bodies a GET-style error would send: "method\n" is 7 bytes and
  // "404 page not found\n" is 19.
  for (const auto& c : std::vector<HeadCase>{{"/api/state", 405, "no-store", "7"},
                                             {"/api/account", 405, "no-store", "7"},
                                             {"/api/other", 404, "no-store", "19"},
                                             {"/missing.js", 404, "no-cache", "19"}}) {
    SCOPED_TRACE(c.target);
    const Answer a = exchange(request("HEAD", c.target), /*head=*/true);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a["cache-control"], c.cache);
    EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(a["x-content-type-options"], "nosniff");
    EXPECT_EQ(a["content-length"], c.length);
    EXPECT_TRUE(a.body.empty());
  }
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));

  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  // Range ends are inclusive, so 0-9 is 10 bytes and the last valid position is size - 1. For a
  // file of 1000 bytes, bytes=-5 gives "bytes 995-999/1000", and an end past the file is clamped
  // to 999. Several ranges at once get the whole file with 200. The rows need app.html to be
  // longer than 10 bytes and shorter than 99999999.
  const std::vector<Case> cases = {
      {"bytes=0-9", 206, "bytes 0-9/" + size, appHtml.substr(0, 10)},
      {"bytes=10-", 206, "bytes 10-" + std::to_string(appHtml.size() - 1) + "/" + size, appHtml.substr(10)},
      {"bytes=-5", 206, "bytes " + std::to_string(appHtml.size() - 5) + "-" + std::to_string(appHtml.size() - 1) + "/" + size, appHtml.substr(appHtml.size() - 5)},
      {"bytes=5-99999999", 206, "bytes 5-" + std::to_string(appHtml.size() - 1) + "/" + size, appHtml.substr(5)},
      {"bytes=0-1,5-6", 200, "", appHtml},
      {"bytes=99999999-", 416, "bytes */" + size, "invalid range: failed to overlap\n"},
      {"bytes=9-1", 416, "bytes */" + size, "invalid range\n"},
      {"items=0-1", 416, "bytes */" + size, "invalid range\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const Answer a = exchange(request("GET", "/app.html", {{"Range", c.range}}));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a["content-range"], c.contentRange);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a["cache-control"], "no-cache");
  }
  // A conditional range cannot match files without validators: whole file.
  EXPECT_EQ(exchange(request("GET", "/app.html", {{"Range", "bytes=0-9"}, {"If-Range", "\"x\""}})).status, 200);
}

TEST_F(Replies, DocumentsRoundTripByteForByte) {
  // Any JSON value is accepted at the top level, not just objects. The surrounding whitespace and
  // the lone surrogate escape would be lost or changed if the handler stored a re-serialised
  // document instead of the received bytes.
  const std::vector<std::string> bodies = {
      "null", "[1,2,3]", "\"just a string\"", "42.5e3", "true",
      // A name cut inside an emoji, as JSON.stringify writes it.
      "{\"name\":\"কাঠ \\ud83d\"}",
      " \n\t{\"version\":2,\"settings\":{\"name\":\"করাত কল\",\"logo\":\"data:image/png;base64,AAAA\"}} \r\n",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    const Answer a = post("/api/state", body);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "{\"ok\":true}");
    EXPECT_EQ(a["content-type"], "application/json");
    EXPECT_EQ(a["cache-control"], "no-store");
    EXPECT_EQ(readFile(dataDir_ / "state.json"), body);
    EXPECT_EQ(get("/api/state").body, body);
  }
  // A refused write leaves the stored document as it was.
  EXPECT_EQ(post("/api/state", "{\"half\":").status, 400);
  // Each accepted post replaced the one before, so the last entry of the list is what must still
  // be on disk.
  EXPECT_EQ(readFile(dataDir_ / "state.json"), bodies.back());
  // The two documents are separate files.
  EXPECT_EQ(post("/api/account", "{\"name\":\"a\"}").status, 200);
  EXPECT_EQ(get("/api/account").body, "{\"name\":\"a\"}");
  EXPECT_EQ(get("/api/state").body, bodies.back());
  // A hand-edited file is served as it is.
  writeFile(dataDir_ / "state.json", "not json");
  // JSON is checked on writing only; reading passes the stored bytes through.
  EXPECT_EQ(get("/api/state").body, "not json");
}

TEST_F(Replies, FailedWriteIsA500NamingThePath) {
  // A folder standing at the document's path makes the save fail, and the entry inside keeps it
  // from being an empty folder that could simply be removed. The final count looks at direct
  // entries only, so this folder is the 1 it expects.
  fs::create_directories(dataDir_ / "state.json" / "blocked");
  const Answer a = post("/api/state", "{\"a\":1}");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(a["cache-control"], "no-store");
  EXPECT_NE(a.body.find((dataDir_ / "state.json").string()), std::string::npos) << a.body;
  EXPECT_EQ(a.body.back(), '\n');
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir_), fs::directory_iterator()), 1);
}

// A document that cannot be read is not answered as no document: the client
// would take its demo for the books and save it over them.
TEST_F(Replies, UnreadableDocumentIsA500WithTheReason) {
  fs::create_directories(dataDir_);
  // The link's relative target is its own name, so opening it loops until the system gives up.
  // Unlike taking away read permission, this fails for root as well.
  fs::create_symlink("state.json", dataDir_ / "state.json");
  const Answer a = get("/api/state");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(a["cache-control"], "no-store");
  // The reason is the system's text for that error as glibc words it; another C library may phrase
  // it differently.
  EXPECT_EQ(a.body, "read " + (dataDir_ / "state.json").string() + ": Too many levels of symbolic links\n");
  // The other document, missing, is still no document.
  EXPECT_EQ(get("/api/account").body, "null");
}

TEST_F(Replies, ReadOnlyDocumentIsNotReplaced) {
  // Fatal on failure, because the rest of the test needs a stored document to protect.
  ASSERT_EQ(post("/api/state", "[1]").status, 200);
  // Renaming a new file over this one needs write permission on the folder, not on the file, so
  // the mode alone would not stop a save that works by renaming.
  fs::permissions(dataDir_ / "state.json", fs::perms(0444));
  const Answer a = post("/api/state", "[2]");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a["cache-control"], "no-store");
  EXPECT_NE(a.body.find((dataDir_ / "state.json").string()), std::string::npos) << a.body;
  EXPECT_EQ(a.body.back(), '\n');
  // The old bytes are still read, and no temporary file is left.
  EXPECT_EQ(get("/api/state").body, "[1]");
  // fs::remove deletes a folder only if it is empty and throws otherwise, so a version kept by the
  // failed save would fail the test here. A missing folder is no error. What remains to be counted
  // is state.json alone.
  fs::remove(dataDir_ / "history");  // empty: the failed save kept no version
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir_), fs::directory_iterator()), 1);
  // Writable again, it is replaced as usual.
  fs::permissions(dataDir_ / "state.json", fs::perms(0644));
  EXPECT_EQ(post("/api/state", "[3]").status, 200);
  EXPECT_EQ(get("/api/state").body, "[3]");
}

TEST_F(Replies, DeletedDataFolderIsMadeAgain) {
  EXPECT_EQ(post("/api/state", "[1]").status, 200);
  // Removes the parent as well, so the next request has two levels of folders to make again.
  fs::remove_all(root_.path() / "Quillvane");
  // With the file gone along with its folder, a read answers "null" as it does before a first
  // write, not an error.
  EXPECT_EQ(get("/api/state").body, "null");
  EXPECT_EQ(post("/api/state", "[2]").status, 200);
  EXPECT_EQ(readFile(dataDir_ / "state.json"), "[2]");
}

}  // namespace
