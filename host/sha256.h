#pragma once
// SHA-256 (FIPS 180-4), for naming stored pictures by their content and
// for comparing a backup read back with what was written.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The same digest over bytes that come in pieces.
class Sha256 {
 public:
  void update(std::string_view bytes);
  Sha256Digest finish();

 private:
  std::array<std::uint32_t, 8> h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t held_ = 0;  // bytes waiting in block_
  std::uint64_t length_ = 0;
};

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace host
