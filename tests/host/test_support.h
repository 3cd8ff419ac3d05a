#pragma once
// Small helpers shared by the host's tests.

#include "platform/platform.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// An environment of the test's own, for the functions that take one.
inline host::platform::EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (!in || ec) return {};
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

#ifdef SITE_DIR
// The site as the build staged it, beside the tests that read it.
inline const fs::path siteDir = SITE_DIR;
#endif

inline void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One HTTP answer as the tests read it: status, headers by lower-case name, body.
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

using Headers = std::vector<std::pair<std::string, std::string>>;

// The bytes of one HTTP/1.1 request: a Host field of `hostHeader` (the
// server's own `host` when empty, none when nullopt), the headers, and a
// Content-Length and the body when there is one.
inline std::string rawRequest(const std::string& host, const std::string& method, const std::string& target,
                              const Headers& headers = {}, const std::optional<std::string>& body = std::nullopt,
                              const std::optional<std::string>& hostHeader = std::string()) {
  std::string raw = method + " " + target + " HTTP/1.1\r\n";
  if (hostHeader) raw += "Host: " + (hostHeader->empty() ? host : *hostHeader) + "\r\n";
  for (const auto& [name, value] : headers) raw += name + ": " + value + "\r\n";
  if (body) raw += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  raw += "\r\n";
  if (body) raw += *body;
  return raw;
}

inline std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sawmill-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace testing_support
