// The peak memory of restoring a large backup (pictures inside as data
// URLs), in a process of its own so the figure is the restore's alone.
//   restore_memory make <file> <MiB>      writes a backup of about that size
//   restore_memory restore <file> <data>  restores it into the folder, then
//                                         prints the peak resident memory
#include "backup_content.h"
#include "base64.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

// A JPEG as isJpeg reads one: image start, a comment, a scan header, noise
// without markers, the image end.
std::string jpeg(std::size_t size, std::mt19937& random) {
  std::string bytes = "\xFF\xD8\xFF\xFE";
  bytes += std::string("\x00\x05", 2) + "abc";
  bytes += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  while (bytes.size() < size - 2) bytes.push_back(static_cast<char>(random() % 0xFF));
  return bytes + "\xFF\xD9";
}

long peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") {
    const std::size_t target = std::stoul(argv[3]) * 1024 * 1024;
    std::mt19937 random(7);
    nlohmann::ordered_json books = {{"version", 2}, {"settings", {{"businessName", "বেঞ্চ মিল"}}},
                                    {"products", nlohmann::ordered_json::array()}, {"sales", nlohmann::ordered_json::array()}};
    std::size_t size = 0;
    for (int i = 0; size < target; ++i) {
      const std::string url = "data:image/jpeg;base64," + host::base64(jpeg(3u * 1024 * 1024, random));
      size += url.size();
      books["products"].push_back({{"id", "w" + std::to_string(i)}, {"name", "কাঠ " + std::to_string(i)}, {"image", url}});
    }
    for (int i = 0; i < 20000; ++i)
      books["sales"].push_back({{"id", "s" + std::to_string(i)}, {"date", "2026-01-01"}, {"total", i * 10}});
    std::ofstream(argv[2], std::ios::binary) << books.dump();
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "restore") {
    const auto result = host::restoreBackupFile(argv[3], argv[2]);
    if (const auto* failed = std::get_if<host::BackupFault>(&result)) {
      std::cerr << "refused: " << failed->detail << "\n";
      return 1;
    }
    std::cout << "peak resident memory: " << peakKiB() / 1024 << " MiB\n";
    return 0;
  }
  std::cerr << "usage: restore_memory make <file> <MiB> | restore <file> <data folder>\n";
  return 2;
}
