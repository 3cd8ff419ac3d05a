// The server in this process on a free loopback port, over real sockets:
// what only a connection shows (framing, keep-alive, the go-ahead for a
// body, deadlines, the body limit). The replies themselves are tested
// without sockets.
#include "backup.h"
#include "backup_api.h"
#include "live_state.h"
#include "pictures.h"
#include "server.h"
#include "test_support.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using testing_support::Answer;
using testing_support::lower;
using testing_support::readFile;
using testing_support::siteDir;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::Headers;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.listen("127.0.0.1", 0));
    server_.start(2);
  }

  static host::ServeSettings settingsFor(const fs::path& dataDir) {
    host::ServeSettings settings;
    settings.dataFolder = [dataDir] {
      fs::create_directories(dataDir);
      return dataDir;
    };
    return settings;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  std::string request(const std::string& method, const std::string& target, const Headers& headers = {},
                      const std::optional<std::string>& body = std::nullopt,
                      const std::optional<std::string>& hostHeader = std::string()) const {
    return testing_support::rawRequest(host(), method, target, headers, body, hostHeader);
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
  fs::path dataDir_ = root_.path() / "Quillvane" / "VadIdev";
  host::Server server_{settingsFor(dataDir_)};
};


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
  host::ServeSettings settings;
  settings.dataFolder = [&root] { return root.path(); };
  settings.headerTimeout = std::chrono::milliseconds(300);
  host::Server server(settings);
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
  // Both paths that take a body give the go-ahead for it.
  for (const std::string target : {"/api/state", "/api/pictures"}) {
    SCOPED_TRACE(target);
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
    const std::string body = "{\"waited\":true}";
    net::write(socket, net::buffer("POST " + target + " HTTP/1.1\r\nHost: " + host() +
                                   "\r\nExpect: 100-continue\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n"));
    const std::string expected = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string interim(expected.size(), '\0');
    net::read(socket, net::buffer(interim));
    EXPECT_EQ(interim, expected);
    net::write(socket, net::buffer(body));
    // Not a picture: refused for what the body holds, so it was read.
    EXPECT_EQ(readAnswer(socket).status, target == "/api/state" ? 200 : 400);
  }
  EXPECT_EQ(readFile(dataDir_ / "state.json"), "{\"waited\":true}");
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

// A connection whose every read gives up after five seconds, so that a
// server waiting for more fails the test instead of hanging it.
class TimedConnection {
 public:
  explicit TimedConnection(std::uint16_t port) : stream_(io_) {
    stream_.socket().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }
  void send(const std::string& raw) {
    boost::system::error_code ignored;  // the server may stop reading early
    net::write(stream_.socket(), net::buffer(raw), ignored);
  }
  Answer read() {
    http::response_parser<http::string_body> parser;
    boost::beast::error_code ec;
    run([&](auto done) { http::async_read(stream_, buffer_, parser, done); }, ec);
    EXPECT_FALSE(ec) << ec.message();
    Answer a;
    a.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get()) a.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    a.body = parser.get().body();
    return a;
  }
  // Whether the server has ended the connection: nothing more comes.
  bool ended() {
    boost::beast::error_code ec;
    char byte;
    run([&](auto done) { stream_.async_read_some(net::buffer(&byte, 1), done); }, ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
  }

 private:
  template <class Start>
  void run(Start start, boost::beast::error_code& ec) {
    stream_.expires_after(std::chrono::seconds(5));
    start([&](boost::beast::error_code e, std::size_t) { ec = e; });
    io_.restart();
    io_.run();
  }
  net::io_context io_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
};

// The header alone decides. A request refused or answered without its body
// gets its reply before a byte of the body is sent, no go-ahead to send it,
// and the end of the connection.
TEST_F(ServerTest, BodyIsReadOnlyForAPostOfADocument) {
  const std::string length = std::to_string(64u * 1024 * 1024);
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"foreign origin", "POST", "/api/state", {{"Origin", "http://evil.example"}}, 403},
      {"cross-site", "POST", "/api/account", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"foreign host", "POST", "/api/state", {{"Host", "evil.example"}}, 403},
      {"other method", "PUT", "/api/state", {}, 405},
      {"other api path", "POST", "/api/other", {}, 404},
      {"site path", "POST", "/app.html", {}, 200},
      {"redirect", "POST", "/api/./state", {}, 301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedConnection connection(server_.port());
    std::string raw = c.method + " " + c.target + " HTTP/1.1\r\n";
    bool ownHost = false;
    for (const auto& [name, value] : c.headers) {
      raw += name + ": " + value + "\r\n";
      ownHost = ownHost || name == "Host";
    }
    if (!ownHost) raw += "Host: " + host() + "\r\n";
    raw += "Expect: 100-continue\r\nContent-Length: " + length + "\r\n\r\n";
    connection.send(raw);
    EXPECT_EQ(connection.read().status, c.status);
    EXPECT_TRUE(connection.ended());
  }
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  EXPECT_FALSE(fs::exists(dataDir_ / "account.json"));
}

// Requests the parser cannot take as they are: each gets a reply in the
// error format, the connection ends, and nothing is stored.
TEST_F(ServerTest, MalformedFramingIsAnsweredAndEndsTheConnection) {
  const std::string start = "POST /api/state HTTP/1.1\r\nHost: " + host() + "\r\n";
  const std::string chunked = start + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string smuggled = "GET /api/state HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
  struct Case {
    std::string name;
    std::string raw;
    int status;
    std::string body = "";
  };
  const std::vector<Case> cases = {
      {"header value too long", "GET / HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " +
           std::string(70000, 'c') + "\r\n\r\n", 431, "431 Request Header Fields Too Large\n"},
      {"header block too long", "GET / HTTP/1.1\r\nHost: " + host() + "\r\n" +
           [] { std::string h; for (int i = 0; i < 300; ++i) h += "X-" + std::to_string(i) + ": " + std::string(4000, 'v') + "\r\n"; return h; }() +
           "\r\n", 431},
      {"header value past the header limit", "GET /app.html HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " +
           std::string(2u << 20, 'c') + "\r\n\r\n", 431, "431 Request Header Fields Too Large\n"},
      {"target too long", "GET /" + std::string(70000, '.') + "/app.html HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
       414, "414 URI Too Long\n"},
      {"target past the header limit", "GET /" + std::string(1100000, 'a') + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
       414},
      {"coding not ending in chunked", start + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}" + smuggled, 400},
      {"chunked, then gzip", start + "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\n{}\r\n0\r\n\r\n" + smuggled, 400},
      {"coding without a length", start + "Transfer-Encoding: identity\r\n\r\n" + smuggled, 400},
      {"coding in HTTP/1.0", "POST /api/state HTTP/1.0\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400},
      {"chunk line never ends", chunked + "2;" + std::string(300000, 'x'), 400, "chunk framing too long\n"},
      {"trailer never ends", chunked + "2\r\n{}\r\n0\r\nX-T: " + std::string(300000, 't'), 400, "chunk framing too long\n"},
      {"malformed chunk size", chunked + "zz\r\n{}\r\n0\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedConnection connection(server_.port());
    connection.send(c.raw);
    const Answer a = connection.read();
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(a["x-content-type-options"], "nosniff");
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body);
    }
    EXPECT_EQ(a.body.back(), '\n');
    EXPECT_TRUE(connection.ended());
  }
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
}

TEST_F(ServerTest, BodyIsReadUpToSixtyFourMebibytesOnly) {
  constexpr size_t limit = 64u * 1024 * 1024;
  // One JSON string exactly at the limit is stored whole.
  const std::string body = "\"" + std::string(limit - 2, 'a') + "\"";
  const Answer stored = post("/api/state", body);
  EXPECT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(fs::file_size(dataDir_ / "state.json"), limit);
  EXPECT_EQ(readFile(dataDir_ / "state.json"), body);

  // Books past the limit are too large, whatever the bytes past it (white
  // space, the rest of an array): a whole save can never take them, so
  // none is stored, with that reason, and the rest stays unread.
  for (const std::string& over : {body + std::string(5000, ' '), "[\"" + std::string(limit, 'b') + "\"]"}) {
    const Answer refused = post("/api/state", over);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "books too large\n");
    EXPECT_EQ(refused["connection"], "close");
    EXPECT_EQ(readFile(dataDir_ / "state.json"), body);
  }

  // A change past the limit is refused as too large, and nothing changes.
  const std::string tag = exchange(request("GET", "/api/state"))["etag"];
  const std::string patch = R"([{"op":"add","path":"/x","value":")" + std::string(limit, 'p') + "\"}]";
  const Answer refused = exchange(request(
      "PATCH", "/api/state", {{"Content-Type", "application/json-patch+json"}, {"If-Match", tag}}, patch));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "patch too large\n");
  EXPECT_EQ(refused["connection"], "close");
  EXPECT_FALSE(fs::exists(dataDir_ / "state.journal"));
  EXPECT_EQ(exchange(request("GET", "/api/state"))["etag"], tag);
}

// A JPEG stream the host takes, its scan filled with noise so that no two
// are alike.
std::string noisyJpeg(std::size_t size, std::mt19937& random) {
  std::string head("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12);
  std::string scan(size - head.size() - 2, '\0');
  for (auto& c : scan) c = static_cast<char>(random() & 0xFE);  // no 0xFF: no stray markers
  return head + scan + "\xFF\xD9";
}

// The backup the host writes of books naming `count` stored pictures.
std::string backupWithPictures(int count, std::size_t pictureSize, std::vector<std::string>& names) {
  TempDir source;
  std::mt19937 random(3);
  std::string books = R"({"settings":{"businessName":"রহিম স মিল"},"customers":[{"id":"c1"}],)"
                      R"("sales":[{"id":"s1","date":"2026-12-01"}],"products":[)";
  for (int i = 0; i < count; ++i) {
    const auto stored = host::storePicture(source.path(), noisyJpeg(pictureSize, random));
    EXPECT_FALSE(stored.error);
    names.push_back(stored.name);
    books += (i ? "," : "") + std::string(R"({"id":"w)") + std::to_string(i) + R"(","image":")" + stored.name + "\"}";
  }
  books += "]}";
  auto made = host::makeBackupContent(source.path(), books);
  return std::get<host::BackupContent>(made).bytes;
}

class BackupUploadTest : public ServerTest {
 protected:
  // The scratch files of uploads in the data folder.
  int scratchFiles() const {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dataDir_, ec), end; !ec && it != end; it.increment(ec))
      n += it->path().filename().string().rfind("backup-upload", 0) == 0;
    return n;
  }
  // Waits up to five seconds for the server to let the scratch files go,
  // for a client that went away without an answer. One that was answered
  // finds them gone at once.
  bool scratchGone() const {
    for (int i = 0; i < 100 && scratchFiles() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return scratchFiles() == 0;
  }
  static inline const std::string kUpload = "/api/backup/restore-upload";
};

// A backup with its pictures inside is larger than any body the host holds
// in memory: it goes to a scratch file in the data folder, is checked whole
// before anything is replaced, and the scratch file goes whatever happens.
TEST_F(BackupUploadTest, ABackupLargerThanTheMemoryLimitRestoresWhole) {
  std::vector<std::string> names;
  const std::string backup = backupWithPictures(60, 1'200'000, names);
  ASSERT_GT(backup.size(), host::kBodyLimit + host::kBodyLimit / 8);
  const Headers jsonBody = {{"Content-Type", "application/json"}};

  const Answer cut = post(kUpload, backup.substr(0, backup.size() - 3), jsonBody);
  EXPECT_EQ(cut.status, 422);
  EXPECT_NE(cut.body.find("not-a-backup"), std::string::npos) << cut.body;
  EXPECT_EQ(scratchFiles(), 0);

  const Answer checked = post(kUpload + "?check=1", backup, jsonBody);
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_NE(checked.body.find(R"("pictures":60)"), std::string::npos) << checked.body;
  EXPECT_NE(checked.body.find(R"("restored":false)"), std::string::npos) << checked.body;
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  EXPECT_EQ(scratchFiles(), 0);

  const Answer restored = post(kUpload, backup, jsonBody);
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_NE(restored.body.find(R"("lastSale":"2026-12-01")"), std::string::npos) << restored.body;
  const std::string state = readFile(dataDir_ / "state.json");
  EXPECT_LT(state.size(), 10'000u);  // the pictures beside the books, named in them
  EXPECT_NE(state.find(names.front()), std::string::npos);
  EXPECT_NE(state.find(names.back()), std::string::npos);
  EXPECT_EQ(fs::file_size(dataDir_ / names.back()), 1'200'000u);
  EXPECT_EQ(scratchFiles(), 0);
}

// Every other way an upload can go: the scratch file goes with it, the
// books stay, and a body refused on its header is never read.
TEST_F(BackupUploadTest, TheScratchFileGoesInEveryOutcome) {
  std::vector<std::string> names;
  const std::string small = backupWithPictures(3, 900'000, names);  // several of the file's pieces
  std::string chunked = "POST " + kUpload + "?check=1 HTTP/1.1\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < small.size(); at += 300'000) {
    const std::string piece = small.substr(at, 300'000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const std::string head = "POST " + kUpload + " HTTP/1.1\r\nHost: " + host() + "\r\n";
  struct Case {
    const char* name;
    std::string raw;
    int status;  // 0: the client goes away before the reply
  } cases[] = {
      {"sent in chunks", chunked, 200},
      {"longer than any backup", head + "Content-Length: " + std::to_string((std::uint64_t{2} << 30) + 1) + "\r\n\r\n{", 413},
      {"another site's page", head + "Origin: http://example.com\r\nContent-Length: 9000000\r\n\r\n" + small.substr(0, 1000), 403},
      {"the client goes away halfway", head + "Content-Length: 9000000\r\n\r\n" + small.substr(0, 2'500'000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status) {
      TimedConnection connection(server_.port());
      connection.send(c.raw);
      EXPECT_EQ(connection.read().status, c.status);
      EXPECT_EQ(scratchFiles(), 0);
    } else {
      net::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
      net::write(socket, net::buffer(c.raw));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(scratchGone());
    EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  }
}

}  // namespace

namespace {

// How a request reaches the host, as Chromium marks it.
struct Sender {
  std::string name;
  Headers headers;  // "<own>" stands for the server's own origin
  bool foreign;
};

const std::vector<Sender>& senders() {
  static const std::vector<Sender> all = {
      {"own page", {{"Origin", "<own>"}, {"Sec-Fetch-Site", "same-origin"}}, false},
      {"own window", {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}}, false},
      {"no origin", {}, false},
      // An image or a no-cors fetch: Chromium sends no Origin on a GET.
      {"another site, no-cors", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}}, true},
      {"another site", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}, true},
      {"another port", {{"Origin", "http://localhost:1"}, {"Sec-Fetch-Site", "same-site"}}, true},
      {"another site's frame",
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}},
       true},
      {"old browser, another origin", {{"Origin", "http://evil.example"}}, true},
  };
  return all;
}

}  // namespace

// Every route and method, from the app's own page and from elsewhere:
// whatever reads the books or a folder (or another machine's share) that
// the request names answers another site with 403 and touches nothing;
// only the site itself may be read by anyone. No reply can be framed.
TEST_F(ServerTest, EveryRouteIsJudgedBySenderWhateverTheMethod) {
  const fs::path listed = root_.path() / "listed";
  fs::create_directories(listed);
  writeFile(listed / "Sawmill-backup-marker.json", "{}");
  const std::string folder = "folder=" + listed.string();
  struct Route {
    std::string target;
    bool site;  // the served site, which any page may read
  };
  const std::vector<Route> routes = {
      {"/api/state", false},
      {"/api/state?packed=deflate-raw", false},
      {"/api/account", false},
      {"/api/history", false},
      {"/api/backup", false},
      {"/api/backup/places", false},
      {"/api/backup/files?" + folder, false},
      {"/%61pi/backup/files?" + folder, false},
      {"/api/backup/check", false},
      {"/api/backup/restore", false},
      {"/api/backup/settings", false},
      {"/api/pictures", false},
      {"/pictures/0123456789abcdef.jpg", false},
      {"/", true},
      {"/app.html", true},
  };
  const std::vector<std::string> methods = {"GET", "HEAD", "POST", "PATCH", "PUT", "DELETE", "OPTIONS"};
  for (const auto& route : routes)
    for (const auto& method : methods)
      for (const auto& sender : senders()) {
        SCOPED_TRACE(method + " " + route.target + " from " + sender.name);
        Headers headers;
        for (auto [name, value] : sender.headers)
          headers.emplace_back(name, value == "<own>" ? "http://" + host() : value);
        const Answer answer = exchange(request(method, route.target, headers), method == "HEAD");
        const bool readOnly = method == "GET" || method == "HEAD";
        const bool refused = sender.foreign && !(route.site && readOnly);
        if (refused) {
          EXPECT_EQ(answer.status, 403);
        } else {
          EXPECT_NE(answer.status, 403);
        }
        if (refused || method == "HEAD") {
          EXPECT_EQ(answer.body.find("marker"), std::string::npos);
        }
        EXPECT_EQ(answer["x-frame-options"], "DENY");
        EXPECT_EQ(answer["content-security-policy"], "frame-ancestors 'none'");
      }
  // The refusals came from the header alone; the listing folder is as it was.
  EXPECT_EQ(std::distance(fs::directory_iterator(listed), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  EXPECT_FALSE(fs::exists(dataDir_ / "account.json"));
}

// The server's own refusals, made before any route is looked at, cannot be
// framed either.
TEST_F(ServerTest, RefusalsOfTheServerItselfCannotBeFramed) {
  const Answer answer = exchange("GET / HTTP/1.1\r\nHost: " + host() + "\r\nBad Header\r\n\r\n");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer["x-frame-options"], "DENY");
  EXPECT_EQ(answer["content-security-policy"], "frame-ancestors 'none'");
}

// A body that stops arriving is given up after the body deadline, its
// scratch file with it; and no more than so many bodies are read at once,
// the one beyond answered 503 at once, while the books are always served.
TEST(ServerDeadline, StalledBodiesAreGivenUpAndBoundedInNumber) {
  TempDir root;
  const fs::path data = root.path() / "data";
  fs::create_directories(data);
  host::ServeSettings settings;
  settings.dataFolder = [data] { return data; };
  settings.bodyTimeout = std::chrono::milliseconds(400);
  settings.bodiesAtOnce = 2;
  host::Server server(settings);
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  server.start(2);
  const std::string hostHeader = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const auto stalled = [&](const std::string& target, const std::string& extra = "") {
    auto connection = std::make_unique<TimedConnection>(server.port());
    connection->send("POST " + target + " HTTP/1.1\r\n" + hostHeader + extra + "\r\n{\"a\":");
    return connection;
  };
  const auto scratchFiles = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(data))
      n += entry.path().filename().string().find(host::kUploadScratchName) != std::string::npos;
    return n;
  };

  struct Case {
    std::string name, target, framing;
  };
  for (const Case& c : std::vector<Case>{
           {"lying length", "/api/state", "Content-Length: 100\r\n"},
           {"lying length of a backup", "/api/backup/restore-upload", "Content-Length: 100000000\r\n"},
           {"chunk that stops", "/api/state", "Transfer-Encoding: chunked\r\n\r\n10\r\n"},
       }) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    auto connection = stalled(c.target, c.framing);
    const Answer answer = connection->read();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find("stopped arriving"), std::string::npos) << answer.body;
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(connection->ended());
    EXPECT_EQ(scratchFiles(), 0);
  }
  EXPECT_FALSE(fs::exists(data / "state.json"));

  // Two stalled uploads take every place; the third is turned away at once
  // with the reason, and a read of the books is served meanwhile.
  auto first = stalled("/api/backup/restore-upload", "Content-Length: 100000000\r\n");
  auto second = stalled("/api/state", "Content-Length: 100\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    TimedConnection third(server.port());
    third.send("POST /api/state HTTP/1.1\r\n" + hostHeader + "Content-Length: 2\r\n\r\n{}");
    const Answer busy = third.read();
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy["retry-after"], "1");
    TimedConnection reader(server.port());
    reader.send("GET /api/state HTTP/1.1\r\n" + hostHeader + "\r\n");
    EXPECT_EQ(reader.read().status, 200);
  }
  EXPECT_EQ(first->read().status, 400);
  EXPECT_EQ(second->read().status, 400);
  // Their places are free again.
  TimedConnection after(server.port());
  after.send("POST /api/state HTTP/1.1\r\n" + hostHeader + "Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(after.read().status, 200);
  EXPECT_EQ(scratchFiles(), 0);
}

// A change sent again with the same identity, after its reply was lost, is
// answered with the revision it made and applied once: on the same host,
// on a host started anew on the disk a kill after the write left, and after
// a fold. A change the page was told had not been applied never is.
TEST(ChangeIdentity, AChangeSentTwiceCountsOnce) {
  TempDir root;
  const fs::path first = root.path() / "first";
  fs::create_directories(first);
  writeFile(first / "state.json", R"({"sales":[],"due":0})");
  // Each step a host of its own on its folder, as after a restart.
  struct Host {
    explicit Host(fs::path folder) {
      host::ServeSettings settings;
      settings.dataFolder = [folder] { return folder; };
      server = std::make_unique<host::Server>(settings);
      EXPECT_FALSE(server->listen("127.0.0.1", 0));
      server->start(1);
    }
    Answer send(const std::string& method, const std::string& target, const Headers& headers = {},
                const std::optional<std::string>& body = std::nullopt) const {
      TimedConnection connection(server->port());
      connection.send(testing_support::rawRequest("127.0.0.1:" + std::to_string(server->port()), method, target,
                                                  headers, body));
      return connection.read();
    }
    std::unique_ptr<host::Server> server;
  };
  const std::string sale = R"([{"op":"add","path":"/sales/-","value":{"id":"S-1","total":5000}},)"
                           R"({"op":"replace","path":"/due","value":5000}])";
  const auto patch = [&](const Host& h, const std::string& etag, const std::string& change) {
    return h.send("PATCH", "/api/state",
                  {{"Content-Type", "application/json-patch+json"}, {"If-Match", etag}, {"Change-Id", change}}, sale);
  };
  const auto sales = [](const Host& h) {
    return nlohmann::json::parse(h.send("GET", "/api/state").body)["sales"].size();
  };

  std::string before, made;
  {
    Host h(first);
    before = h.send("GET", "/api/state")["etag"];
    const Answer applied = patch(h, before, "c-sale-1");
    ASSERT_EQ(applied.status, 200);
    made = applied["etag"];
    // Sent again on the revision it was made on: the same answer, once.
    const Answer again = patch(h, before, "c-sale-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again["etag"], made);
    EXPECT_EQ(again["change-applied"], "earlier");
    EXPECT_FALSE(applied.has("change-applied"));
    EXPECT_EQ(sales(h), 1u);
    EXPECT_EQ(h.send("GET", "/api/changes/c-sale-1").body, R"({"applied":true,"revision":)" + nlohmann::json(made).dump() + "}");
    // Asked about before it came, a change is given up for good.
    EXPECT_EQ(h.send("GET", "/api/changes/c-late").body, R"({"applied":false})");
    const Answer late = patch(h, made, "c-late");
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.body, "change given up\n");
    EXPECT_EQ(sales(h), 1u);
    // An identity that cannot be kept is refused before anything is done.
    EXPECT_EQ(patch(h, made, "c 1").status, 400);
    EXPECT_EQ(patch(h, made, std::string(65, 'c')).status, 400);
    EXPECT_EQ(h.send("GET", "/api/state")["etag"], made);
  }
  // The disk as a kill right after the write left it, under a new host.
  const fs::path second = root.path() / "second";
  fs::copy(first, second);
  {
    Host h(second);
    const Answer again = patch(h, before, "c-sale-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again["etag"], made);
    EXPECT_EQ(sales(h), 1u);
    ASSERT_FALSE(host::foldState(second));
    EXPECT_EQ(patch(h, before, "c-sale-1")["etag"], made);
    EXPECT_EQ(sales(h), 1u);
    // A whole save sent twice counts once too.
    const std::string whole = R"({"sales":[{"id":"S-1"},{"id":"S-2"}],"due":9000})";
    const Answer saved = h.send("POST", "/api/state", {{"If-Match", made}, {"Change-Id", "c-whole"}}, whole);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(h.send("POST", "/api/state", {{"If-Match", made}, {"Change-Id", "c-whole"}}, whole)["etag"],
              saved["etag"]);
    EXPECT_EQ(patch(h, before, "c-sale-1")["etag"], made);
    EXPECT_EQ(sales(h), 2u);
  }
  // Folded and whole-saved, then started anew: still remembered.
  const fs::path third = root.path() / "third";
  fs::copy(second, third);
  {
    Host h(third);
    EXPECT_EQ(patch(h, before, "c-sale-1").status, 200);
    EXPECT_EQ(h.send("GET", "/api/changes/c-whole")["content-type"], "application/json");
    EXPECT_NE(h.send("GET", "/api/changes/c-whole").body.find(R"("applied":true)"), std::string::npos);
    EXPECT_EQ(sales(h), 2u);
    // Changes without an identity, as earlier pages send them, still apply.
    const std::string etag = h.send("GET", "/api/state")["etag"];
    EXPECT_EQ(h.send("PATCH", "/api/state", {{"Content-Type", "application/json-patch+json"}, {"If-Match", etag}},
                     R"([{"op":"replace","path":"/due","value":1}])")
                  .status,
              200);
  }
}

// A path with a NUL byte (or another character no file name holds) is
// refused with the reason before the disk is touched: the system would cut
// it at the NUL and act on another path (remove an empty folder, read a
// file that passes for a backup).
TEST_F(ServerTest, PathsNoFileCanHaveAreRefusedBeforeTheDiskIsTouched) {
  const fs::path empty = root_.path() / "D";
  fs::create_directories(empty);
  const fs::path secret = root_.path() / "passwd";
  writeFile(secret, "{\"products\":[]}");
  const std::string nul = std::string("\\u0000");
  struct Case {
    std::string name, method, target, body;
  };
  const std::string d = empty.string(), s = secret.string();
  const std::vector<Case> cases = {
      {"check, NUL", "POST", "/api/backup/check", R"({"folder":")" + d + nul + R"(/x"})"},
      {"settings, NUL", "POST", "/api/backup/settings", R"({"folder":")" + d + nul + R"(/x"})"},
      {"check, control character", "POST", "/api/backup/check", R"({"folder":")" + d + R"(\u0001x"})"},
      {"restore, NUL before .json", "POST", "/api/backup/restore", R"({"path":")" + s + nul + R"(.json","check":true})"},
      {"restore for real, NUL", "POST", "/api/backup/restore", R"({"path":")" + s + nul + R"(.json"})"},
      {"files, NUL", "GET", "/api/backup/files?folder=" + d + "%00/x", ""},
      {"files, no UTF-8", "GET", "/api/backup/files?folder=" + d + "%FF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = c.method == "GET" ? get(c.target) : post(c.target, c.body);
    EXPECT_EQ(answer.status, 422) << answer.body;
    EXPECT_NE(answer.body.find(R"("error":"bad-name")"), std::string::npos) << answer.body;
    EXPECT_TRUE(fs::is_directory(empty));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(empty), fs::directory_iterator()), 0);
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
  EXPECT_FALSE(fs::exists(dataDir_ / "backup.json"));
}

// A restore takes only books the page reads as they are and a whole save
// accepts: anything else is refused with the reason, and the books stay
// exactly as they were.
TEST_F(BackupUploadTest, ARestoreRefusesWhatThePageCouldNotReadOrSaveAgain) {
  const std::string books = R"({"version":2,"settings":{"businessName":"মিল"},"products":[{"id":"w1"}],"sales":[]})";
  ASSERT_EQ(post("/api/state", books).status, 200);
  const std::string etag = get("/api/state")["etag"];
  const std::string huge = std::string(100u * 1024 * 1024, 'x');
  struct Case {
    std::string name, backup, error, detail;
  };
  const std::vector<Case> cases = {
      {"records that are none", R"({"products":[1,"x",null],"sales":"x"})", "not-a-backup", "\"products\" entry 1"},
      {"a collection that is no list", R"({"products":[],"sales":"x"})", "not-a-backup", "\"sales\" is not a list"},
      {"a later collection that is no list", R"({"products":[],"moneyMoves":{}})", "not-a-backup", "\"moneyMoves\""},
      {"settings that are no record", R"({"products":[],"settings":[]})", "not-a-backup", "\"settings\""},
      {"a newer program's books", R"({"version":3,"products":[]})", "newer-version", "newer program"},
      {"a version that is none", R"({"version":"2","products":[]})", "not-a-backup", "no version"},
      {"books larger than a save takes", R"({"products":[],"settings":{"note":")" + huge + R"("}})", "too-large",
       "64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string query : {"?check=1", ""}) {
      const Answer answer = post(kUpload + query, c.backup, {{"Content-Type", "application/json"}});
      EXPECT_EQ(answer.status, 422) << answer.body.substr(0, 300);
      const auto reply = nlohmann::json::parse(answer.body, nullptr, false);
      EXPECT_EQ(reply.value("error", ""), c.error) << answer.body.substr(0, 300);
      EXPECT_NE(reply.value("detail", "").find(c.detail), std::string::npos) << answer.body.substr(0, 300);
      EXPECT_EQ(get("/api/state")["etag"], etag);
      EXPECT_EQ(readFile(dataDir_ / "state.json"), books);
      EXPECT_TRUE(scratchGone());
    }
  }
  // Books without a version (the earliest) or of this program's restore.
  for (const std::string& good : {std::string(R"({"products":[],"sales":[{"id":"s"}]})"), books}) {
    const Answer restored = post(kUpload, good, {{"Content-Type", "application/json"}});
    EXPECT_EQ(restored.status, 200) << restored.body;
  }
}
