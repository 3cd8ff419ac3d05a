// Posts state-like documents (mostly base64 picture data inside one JSON
// object) of several sizes to several servers, in interleaved rounds, and
// prints the median time from connecting to the reply's last byte, with the
// ratio of each server to the first one named (the floor).
//
// A server whose reply body carries {"receive_us":…,"store_us":…} (the
// floor does) has those phases printed too.
//
// usage: post_client ROUNDS SIZES_MIB NAME=PORT [NAME=PORT...]
//   e.g. post_client 7 1,10,64 floor=28750 host=28741
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "state_document.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Reply {
  bool ok = false;
  double ms = 0;
  long long receiveUs = -1, storeUs = -1;
};

long long field(const std::string& body, const char* key) {
  auto p = body.find(key);
  return p == std::string::npos ? -1 : std::atoll(body.c_str() + p + std::strlen(key));
}

Reply post(int port, const std::string& body) {
  Reply out;
  const std::string head = "POST /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  const auto t0 = Clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return out;
  }
  std::size_t sent = 0;
  const std::size_t total = head.size() + body.size();
  while (sent < total) {
    iovec iov[2];
    int n = 0;
    if (sent < head.size()) iov[n++] = {const_cast<char*>(head.data() + sent), head.size() - sent};
    std::size_t bodySent = sent > head.size() ? sent - head.size() : 0;
    iov[n++] = {const_cast<char*>(body.data() + bodySent), body.size() - bodySent};
    ssize_t w = ::writev(fd, iov, n);
    if (w <= 0) break;
    sent += static_cast<std::size_t>(w);
  }
  std::string reply;
  char buf[16384];
  for (;;) {
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) break;
    reply.append(buf, static_cast<std::size_t>(r));
  }
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  ::close(fd);
  out.ok = sent == total && reply.rfind("HTTP/1.1 200", 0) == 0;
  if (!out.ok) std::fprintf(stderr, "post to port %d failed: %.200s\n", port, reply.c_str());
  auto bodyAt = reply.find("\r\n\r\n");
  if (bodyAt != std::string::npos) {
    std::string replyBody = reply.substr(bodyAt + 4);
    out.receiveUs = field(replyBody, "\"receive_us\":");
    out.storeUs = field(replyBody, "\"store_us\":");
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ROUNDS SIZES_MIB NAME=PORT [NAME=PORT...]\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::size_t> sizes;
  for (char* s = std::strtok(argv[2], ","); s; s = std::strtok(nullptr, ",")) sizes.push_back(std::atoi(s));
  std::vector<std::string> names;
  std::vector<int> ports;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    auto eq = a.find('=');
    names.push_back(a.substr(0, eq));
    ports.push_back(std::atoi(a.c_str() + eq + 1));
  }

  std::mt19937_64 rng(bench::kSeed);
  std::printf("%-8s %-8s %10s %10s %12s %12s %10s\n", "size", "server", "median ms", "MB/s", "receive ms", "store ms",
              ("vs " + names[0]).c_str());
  bool allOk = true;
  for (std::size_t mib : sizes) {
    // "64 MiB" is the largest body the host takes: the limit itself.
    const std::size_t size = bench::documentSize(mib);
    const std::string doc = bench::stateDocument(size, rng);
    std::vector<std::vector<double>> ms(ports.size()), recv(ports.size()), store(ports.size());
    for (int r = -1; r < rounds; ++r) {  // round -1 warms up and is not counted
      for (std::size_t k = 0; k < ports.size(); ++k) {
        // Interleave, and rotate who goes first so no server always follows another.
        std::size_t i = (k + static_cast<std::size_t>(r + 1)) % ports.size();
        Reply rep = post(ports[i], doc);
        allOk = allOk && rep.ok;
        if (r < 0) continue;
        ms[i].push_back(rep.ms);
        if (rep.receiveUs >= 0) recv[i].push_back(rep.receiveUs / 1000.0);
        if (rep.storeUs >= 0) store[i].push_back(rep.storeUs / 1000.0);
      }
    }
    const double floorMs = median(ms[0]);
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const double m = median(ms[i]);
      char rc[32] = "-", sc[32] = "-";
      if (!recv[i].empty()) std::snprintf(rc, sizeof rc, "%.1f", median(recv[i]));
      if (!store[i].empty()) std::snprintf(sc, sizeof sc, "%.1f", median(store[i]));
      std::printf("%-8s %-8s %10.1f %10.0f %12s %12s %9.2fx\n", (std::to_string(mib) + "MiB").c_str(),
                  names[i].c_str(), m, size / 1e6 / (m / 1000), rc, sc, m / floorMs);
    }
  }
  return allOk ? 0 : 1;
}
