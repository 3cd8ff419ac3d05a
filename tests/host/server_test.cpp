// The server in this process on a free loopback port, driven over real
// sockets: the site, the document API, the router and the safety checks.
#include "server.h"
#include "test_support.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string operator[](const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", root_.path().c_str(), 1);
    ASSERT_FALSE(server_.listen("127.0.0.1", 0));
    server_.start(2);
    dataDir_ = root_.path() / "Quillvane" / "VadIdev";
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  std::string request(const std::string& method, const std::string& target, const Headers& headers = {},
                      const std::optional<std::string>& body = std::nullopt,
                      const std::optional<std::string>& hostHeader = std::string()) const {
    std::string raw = method + " " + target + " HTTP/1.1\r\n";
    if (hostHeader) raw += "Host: " + (hostHeader->empty() ? host() : *hostHeader) + "\r\n";
    for (const auto& [name, value] : headers) raw += name + ": " + value + "\r\n";
    if (body) raw += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    raw += "\r\n";
    if (body) raw += *body;
    return raw;
  }

  // Sends raw bytes on a new connection and reads the one reply.
  Answer exchange(const std::string& raw, bool head = false) const {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
    net::write(socket, net::buffer(raw));
    return readAnswer(socket, head);
  }

  static Answer readAnswer(tcp::socket& socket, bool head = false) {
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (head) parser.skip(true);
    boost::beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    EXPECT_FALSE(ec) << ec.message();
    Answer a;
    const auto& reply = parser.get();
    a.status = static_cast<int>(reply.result_int());
    for (const auto& field : reply) a.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    a.body = reply.body();
    return a;
  }

  Answer get(const std::string& target) const { return exchange(request("GET", target)); }
  Answer post(const std::string& target, const std::string& body, const Headers& headers = {}) const {
    return exchange(request("POST", target, headers, body));
  }

  TempDir root_;
  fs::path dataDir_;
  host::Server server_;
};

const fs::path siteDir = SITE_DIR;

TEST_F(ServerTest, RepliesFollowTheTable) {
  const std::string appHtml = readFile(siteDir / "app.html");
  const std::string origin = "http://" + host();
  const std::string localOrigin = "http://localhost:" + std::to_string(server_.port());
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
  const std::string json = "application/json";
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
      {"state before a write", request("GET", "/api/state"), 200, json, "no-store", "null"},
      {"account before a write", request("GET", "/api/account"), 200, json, "no-store", "null"},
      {"state with query", request("GET", "/api/state?x=1"), 200, json, "no-store", "null"},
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
      // The safety checks.
      {"foreign host", request("GET", "/", {}, std::nullopt, std::string("evil.example:" + std::to_string(server_.port()))), 403, text, "no-store", "forbidden\n"},
      {"other port", request("GET", "/api/state", {}, std::nullopt, std::string("127.0.0.1:1")), 403, text, "no-store", "forbidden\n"},
      {"no host", request("GET", "/app.html", {}, std::nullopt, std::nullopt), 403, text, "no-store", "forbidden\n"},
      {"localhost host", request("GET", "/api/state", {}, std::nullopt, std::string("localhost:" + std::to_string(server_.port()))), 200, json, "no-store", "null"},
      {"foreign origin", request("POST", "/api/state", {{"Origin", "http://evil.example"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"null origin", request("POST", "/api/state", {{"Origin", "null"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"https origin", request("POST", "/api/state", {{"Origin", "https://" + host()}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"cross-site fetch", request("POST", "/api/state", {{"Sec-Fetch-Site", "cross-site"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"same-site fetch", request("POST", "/api/state", {{"Sec-Fetch-Site", "same-site"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"foreign origin on put", request("PUT", "/api/state", {{"Origin", "http://evil.example"}}, "{}"), 403, text, "no-store", "forbidden\n"},
      {"foreign origin may read the site", request("GET", "/api/state", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}), 200, json, "no-store", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = exchange(c.raw);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a["content-type"], c.type);
    EXPECT_EQ(a["cache-control"], c.cache);
    if (c.body) EXPECT_EQ(a.body, *c.body);
    EXPECT_EQ(a["location"], c.location);
    EXPECT_EQ(a.has("x-content-type-options"), c.status >= 400);
    if (c.status >= 400) EXPECT_EQ(a["x-content-type-options"], "nosniff");
    EXPECT_FALSE(a.has("last-modified"));
    for (const auto& [name, value] : a.headers) EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
  }
  // Nothing refused was written.
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  EXPECT_FALSE(fs::exists(dataDir_ / "account.json"));

  // The application's own requests pass the checks.
  for (const Headers& own : {Headers{{"Origin", origin}, {"Sec-Fetch-Site", "same-origin"}},
                             Headers{{"Origin", localOrigin}}, Headers{{"Sec-Fetch-Site", "none"}}}) {
    EXPECT_EQ(post("/api/account", "{}", own).status, 200);
  }
}

TEST_F(ServerTest, ServesEverySiteFileByteForByte) {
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
  EXPECT_GE(files, 2);
  // The staged site is what web/ holds.
  EXPECT_EQ(readFile(siteDir / "app.html"), readFile(fs::path(WEB_DIR) / "app.html"));
}

TEST_F(ServerTest, HeadAndRanges) {
  const std::string appHtml = readFile(siteDir / "app.html");
  const std::string size = std::to_string(appHtml.size());

  const Answer head = exchange(request("HEAD", "/"), /*head=*/true);
  EXPECT_EQ(head.status, 200);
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

TEST_F(ServerTest, DocumentsRoundTripByteForByte) {
  const std::vector<std::string> bodies = {
      "null", "[1,2,3]", "\"just a string\"", "42.5e3", "true",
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
  EXPECT_EQ(readFile(dataDir_ / "state.json"), bodies.back());
  // The two documents are separate files.
  EXPECT_EQ(post("/api/account", "{\"name\":\"a\"}").status, 200);
  EXPECT_EQ(get("/api/account").body, "{\"name\":\"a\"}");
  EXPECT_EQ(get("/api/state").body, bodies.back());
  // A hand-edited file is served as it is.
  writeFile(dataDir_ / "state.json", "not json");
  EXPECT_EQ(get("/api/state").body, "not json");
}

TEST_F(ServerTest, ChunkedBodiesAndKeepAlive) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
  const std::string chunked = "POST /api/state HTTP/1.1\r\nHost: " + host() +
                              "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n";
  net::write(socket, net::buffer(chunked));
  EXPECT_EQ(readAnswer(socket).status, 200);
  // The same connection carries the next request.
  net::write(socket, net::buffer(request("GET", "/api/state")));
  EXPECT_EQ(readAnswer(socket).body, "{\"a\":1}");
  net::write(socket, net::buffer(request("GET", "/sawmill-icon.svg")));
  EXPECT_EQ(readAnswer(socket).body, readFile(siteDir / "sawmill-icon.svg"));
}

// A header must arrive within the deadline; an idle keep-alive connection
// between requests has none.
TEST(ServerDeadline, HeaderDeadlineButNoIdleLimit) {
  TempDir root;
  ::setenv("LOCALAPPDATA", root.path().c_str(), 1);
  host::Server server(std::chrono::milliseconds(300));
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  server.start(1);
  const std::string hostHeader = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  net::io_context io;
  const tcp::endpoint at(net::ip::make_address("127.0.0.1"), server.port());

  tcp::socket slow(io);
  slow.connect(at);
  net::write(slow, net::buffer("GET / HTTP/1.1\r\n" + hostHeader));
  char byte;
  boost::system::error_code ec;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slow.read_some(net::buffer(&byte, 1), ec), 0u);
  EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

  tcp::socket idle(io);
  idle.connect(at);
  const std::string get = "GET /api/state HTTP/1.1\r\n" + hostHeader + "\r\n";
  net::write(idle, net::buffer(get));
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> reply;
  http::read(idle, buffer, reply);
  EXPECT_EQ(reply.body(), "null");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  net::write(idle, net::buffer(get));
  http::read(idle, buffer, reply, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(reply.result_int(), 200u);
}

TEST_F(ServerTest, ClientsThatWaitForContinueGetIt) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
  const std::string body = "{\"waited\":true}";
  net::write(socket, net::buffer("POST /api/state HTTP/1.1\r\nHost: " + host() +
                                 "\r\nExpect: 100-continue\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n"));
  const std::string expected = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string interim(expected.size(), '\0');
  net::read(socket, net::buffer(interim));
  EXPECT_EQ(interim, expected);
  net::write(socket, net::buffer(body));
  EXPECT_EQ(readAnswer(socket).status, 200);
  EXPECT_EQ(readFile(dataDir_ / "state.json"), body);
}

TEST_F(ServerTest, MalformedChunkedBodyIsA400WithTheReason) {
  const std::string raw = "POST /api/state HTTP/1.1\r\nHost: " + host() +
                          "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n";
  const Answer a = exchange(raw);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(a["cache-control"], "no-store");
  EXPECT_NE(a.body, "invalid json\n");
  EXPECT_EQ(a.body.back(), '\n');
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
}

TEST_F(ServerTest, BodyIsReadUpToSixtyFourMebibytesOnly) {
  constexpr size_t limit = 64u * 1024 * 1024;
  // One JSON string exactly at the limit, then white space that is never read.
  std::string body = "\"" + std::string(limit - 2, 'a') + "\"";
  body += std::string(5000, ' ');
  const Answer stored = post("/api/state", body);
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored["connection"], "close");
  EXPECT_EQ(fs::file_size(dataDir_ / "state.json"), limit);
  EXPECT_EQ(readFile(dataDir_ / "state.json"), body.substr(0, limit));

  // An array cut at the limit is not well-formed.
  std::string array = "[\"" + std::string(limit, 'b') + "\"]";
  EXPECT_EQ(post("/api/state", array).body, "invalid json\n");
  EXPECT_EQ(fs::file_size(dataDir_ / "state.json"), limit);
}

TEST_F(ServerTest, FailedWriteIsA500NamingThePath) {
  fs::create_directories(dataDir_ / "state.json" / "blocked");
  const Answer a = post("/api/state", "{\"a\":1}");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(a["cache-control"], "no-store");
  EXPECT_NE(a.body.find((dataDir_ / "state.json").string()), std::string::npos) << a.body;
  EXPECT_EQ(a.body.back(), '\n');
  // No temporary file is left behind, and a read still answers.
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir_), fs::directory_iterator()), 1);
  EXPECT_EQ(get("/api/state").body, "null");
}

TEST_F(ServerTest, ReadOnlyDocumentIsNotReplaced) {
  ASSERT_EQ(post("/api/state", "[1]").status, 200);
  fs::permissions(dataDir_ / "state.json", fs::perms(0444));
  const Answer a = post("/api/state", "[2]");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a["cache-control"], "no-store");
  EXPECT_NE(a.body.find((dataDir_ / "state.json").string()), std::string::npos) << a.body;
  EXPECT_EQ(a.body.back(), '\n');
  // The old bytes are still read, and no temporary file is left.
  EXPECT_EQ(get("/api/state").body, "[1]");
  fs::remove(dataDir_ / "history");  // empty: the failed save kept no version
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir_), fs::directory_iterator()), 1);
  // Writable again, it is replaced as usual.
  fs::permissions(dataDir_ / "state.json", fs::perms(0644));
  EXPECT_EQ(post("/api/state", "[3]").status, 200);
  EXPECT_EQ(get("/api/state").body, "[3]");
}

TEST_F(ServerTest, DeletedDataFolderIsMadeAgain) {
  EXPECT_EQ(post("/api/state", "[1]").status, 200);
  fs::remove_all(root_.path() / "Quillvane");
  EXPECT_EQ(get("/api/state").body, "null");
  EXPECT_EQ(post("/api/state", "[2]").status, 200);
  EXPECT_EQ(readFile(dataDir_ / "state.json"), "[2]");
}

}  // namespace
