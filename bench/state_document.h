// State-like documents for the store benchmarks: one JSON object with
// settings, a few small records and timber items carrying JPEG-sized
// pictures as base64 data URLs, which is what makes real state documents big.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench {

constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kLimit = 64 * kMiB;  // the largest body the host takes
constexpr unsigned kSeed = 28741;

// "64 MiB" means the limit itself.
inline std::size_t documentSize(std::size_t mib) { return std::min(mib * kMiB, kLimit); }

inline std::string base64(const std::vector<unsigned char>& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    out += t[v >> 18 & 63], out += t[v >> 12 & 63], out += t[v >> 6 & 63], out += t[v & 63];
  }
  if (i < in.size()) {
    unsigned v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0);
    out += t[v >> 18 & 63], out += t[v >> 12 & 63];
    out += i + 1 < in.size() ? t[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// A state document of exactly `size` bytes: settings, a few small records,
// and timber items each carrying a JPEG-sized picture as a data URL.
inline std::string stateDocument(std::size_t size, std::mt19937_64& rng) {
  std::string doc =
      "{\"version\":2,\"settings\":{\"businessName\":\"\xe0\xa6\xa4\xe0\xa7\x8b\xe0\xa6\xad\xe0\xa6\xbf\xe0\xa6\xa8 "
      "saw mill\",\"lowStock\":50,\"currency\":\"\xe0\xa7\xb3\"},\"customers\":[";
  for (int i = 0; i < 50; ++i)
    doc += (i ? "," : "") + std::string("{\"id\":\"cus_") + std::to_string(i) +
           "\",\"name\":\"\xe0\xa6\x95\xe0\xa6\xb0\xe0\xa6\xbf\xe0\xa6\xae\",\"due\":" + std::to_string(i * 137) + "}";
  doc += "],\"timber\":[";
  const std::string close = "]}";
  for (int i = 0;; ++i) {
    std::string head = std::string(i ? "," : "") + "{\"id\":\"tim_" + std::to_string(i) +
                       "\",\"cft\":" + std::to_string(i % 90) + ".5,\"image\":\"data:image/jpeg;base64,";
    const std::string tail = "\"}";
    const std::size_t room = size - doc.size() - close.size();
    if (room < head.size() + tail.size() + 4) {
      doc.append(room, ' ');  // white space is valid JSON between elements
      break;
    }
    std::size_t picture = std::min<std::size_t>(400 * 1024, room - head.size() - tail.size());
    picture -= picture % 4;
    std::vector<unsigned char> raw(picture / 4 * 3);
    for (auto& b : raw) b = static_cast<unsigned char>(rng());
    doc += head + base64(raw) + tail;
  }
  doc += close;
  return doc;
}

}  // namespace bench

