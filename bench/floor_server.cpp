// The floor for storing a posted document: the least a server must do to
// receive a body over loopback HTTP and keep it safely. It reads the request
// into one buffer that lives for the whole run (touched once at start, so no
// page faults per request), writes the bytes to a temporary file, syncs it,
// renames it over the document and syncs the folder. No JSON check, no
// framework. Requests are served one at a time; the benchmark posts one at a
// time.
//
// The reply's body reports the phases in microseconds:
//   {"receive_us":…,"store_us":…}
// receive: from the connection's acceptance to the last body byte.
//
// usage: floor_server PORT DIR
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeaderMax = 64 * 1024;
constexpr std::size_t kBodyMax = 64u << 20;

long long micros(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool sendAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t w = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (w <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// Content-Length of a header block, or -1.
long long contentLength(std::string_view head) {
  for (std::size_t pos = 0; pos < head.size();) {
    std::size_t eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = head.size();
    std::string_view line = head.substr(pos, eol - pos);
    pos = eol + 2;
    constexpr std::string_view key = "content-length:";
    if (line.size() < key.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < key.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(line[i])) != key[i]) match = false;
    if (match) return std::atoll(std::string(line.substr(key.size())).c_str());
  }
  return -1;
}

bool store(const std::string& dir, const char* data, std::size_t n) {
  const std::string tmp = dir + "/.state.json.floor-tmp";
  const std::string doc = dir + "/state.json";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data, n) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), doc.c_str()) != 0) return false;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  ok = ::fsync(dfd) == 0;
  ::close(dfd);
  return ok;
}

void serve(int conn, std::vector<char>& buf, const std::string& dir) {
  const auto accepted = Clock::now();
  std::size_t have = 0;
  std::size_t headEnd = std::string_view::npos;
  while (headEnd == std::string_view::npos) {
    if (have == kHeaderMax) return;
    ssize_t r = ::recv(conn, buf.data() + have, kHeaderMax - have, 0);
    if (r <= 0) return;
    have += static_cast<std::size_t>(r);
    std::string_view seen(buf.data(), have);
    headEnd = seen.find("\r\n\r\n");
  }
  const long long length = contentLength(std::string_view(buf.data(), headEnd + 2));
  if (length < 0 || static_cast<std::size_t>(length) > kBodyMax) return;
  const std::size_t bodyStart = headEnd + 4;
  const std::size_t total = bodyStart + static_cast<std::size_t>(length);
  while (have < total) {
    ssize_t r = ::recv(conn, buf.data() + have, total - have, 0);
    if (r <= 0) return;
    have += static_cast<std::size_t>(r);
  }
  const auto received = Clock::now();
  const bool ok = store(dir, buf.data() + bodyStart, static_cast<std::size_t>(length));
  const auto stored = Clock::now();

  char body[128];
  int bodyLen = std::snprintf(body, sizeof body, "{\"receive_us\":%lld,\"store_us\":%lld}",
                              micros(received - accepted), micros(stored - received));
  char head[256];
  int headLen = std::snprintf(head, sizeof head,
                              "HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                              "Connection: close\r\n\r\n",
                              ok ? "200 OK" : "500 Internal Server Error", bodyLen);
  sendAll(conn, std::string_view(head, static_cast<std::size_t>(headLen)));
  sendAll(conn, std::string_view(body, static_cast<std::size_t>(bodyLen)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT DIR\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string dir = argv[2];

  int lis = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(lis, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(lis, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lis, 64) != 0) {
    std::perror("floor_server: listen");
    return 1;
  }

  std::vector<char> buf(kHeaderMax + kBodyMax);
  std::memset(buf.data(), 0, buf.size());  // fault every page in once, before the clock runs

  for (;;) {
    int conn = ::accept4(lis, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    serve(conn, buf, dir);
    ::close(conn);
  }
}
