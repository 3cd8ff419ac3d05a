// A backup of ten years of books with 400 pictures, in process: the time
// to write and verify one (the books copied at one revision, the pictures
// put inside, the file written, flushed, read back and hashed, renamed and
// the keeping rule applied), and how long a save (one sale as a change,
// flushed to the journal) waits while a backup is written beside it, against
// the same saves with no backup running. Goal: no save held up by more than
// 20 ms.
//
// usage: backup_phases ROUNDS tenyears.json WORK_FOLDER [BACKUP_FOLDER]
// (the backup folder defaults to one in the work folder, on the same disk
// as the books: the hardest case, where the backup's writes and a save's
// flush meet in one disk's queue)
// (bench/backup_host.sh makes the books with bench/books.mjs and runs it)
#include "backup.h"
#include "history_pruning.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ojson = nlohmann::ordered_json;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// A JPEG-shaped picture of about the size the page makes (a 960-pixel
// photo, 120 to 260 KB), its scan filled with noise so no two are alike.
std::string picture(std::mt19937& random) {
  const std::size_t size = 120'000 + random() % 140'000;
  std::string head = "\xFF\xD8\xFF\xFE";
  head += std::string("\x00\x05", 2) + "abc";
  head += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  std::string body(size - head.size() - 2, '\0');
  for (auto& c : body) {
    c = static_cast<char>(random() & 0xFE);  // no 0xFF: no stray markers
  }
  return head + body + "\xFF\xD9";
}

struct Saves {
  std::vector<double> waits;
};

// Saves one sale after another, with a pause between them like a
// person's, until told to stop.
void saveLoop(const fs::path& data, std::atomic<bool>& stop, Saves& out, int& counter) {
  std::string etag = host::readState(data, std::nullopt).etag;
  while (!stop) {
    ++counter;
    const auto patch = *host::parseJsonValue(
        R"([{"op":"add","path":"/sales/0","value":{"id":"bench-)" + std::to_string(counter) +
        R"(","invoice":"INV-B","date":"2026-12-15","customer":"রহিম","pieces":3,"cft":4.5,"rate":2850,"total":12825,"paid":12825,"due":0}}])");
    const auto start = Clock::now();
    const auto applied = host::applyStatePatch(data, patch, etag);
    out.waits.push_back(ms(Clock::now() - start));
    if (applied.outcome != host::PatchResult::Outcome::Applied) {
      std::fprintf(stderr, "a save failed\n");
      std::exit(1);
    }
    etag = applied.etag;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: backup_phases ROUNDS tenyears.json WORK_FOLDER [BACKUP_FOLDER]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const fs::path work = argv[3];
  fs::remove_all(work);
  const fs::path data = work / "data";
  const fs::path usb = argc == 5 ? fs::path(argv[4]) : work / "usb";
  fs::create_directories(data);
  fs::create_directories(usb);

  // The books with 400 pictures: every stock item and the newest logs.
  auto doc = host::parseJsonValue(text.str());
  if (!doc) return 1;
  std::mt19937 random(7);
  std::size_t placed = 0;
  for (const char* list : {"products", "logs"})
    for (auto& record : (*doc)[list]) {
      if (placed == 400) break;
      const auto stored = host::storePicture(data, picture(random));
      if (stored.error) return 1;
      record["image"] = stored.name;
      ++placed;
    }
  const std::string books = doc->dump();
  if (host::storeState(data, books, std::nullopt).outcome != host::StoreResult::Outcome::Stored) return 1;
  host::waitForPruning();
  std::uintmax_t pictureBytes = 0;
  for (const auto& e : fs::directory_iterator(data / "pictures")) pictureBytes += e.file_size();
  std::printf("books %.1f MiB, %zu pictures %.1f MiB\n", books.size() / 1048576.0, placed, pictureBytes / 1048576.0);

  // Each round: saves alone for as long as the last backup took (20 s at
  // most), then saves
  // while a backup is written beside them. Both see the background folds
  // (one after every 200 changes), so only the backup tells them apart.
  std::vector<double> total;
  std::vector<double> fileMiB;
  Saves quiet, during;
  double lastMs = 6000;
  for (int round = 0; round < rounds; ++round) {
    {
      std::atomic<bool> stop{false};
      int counter = 1000000 * (round + 1);
      Saves saves;
      std::thread saver([&] { saveLoop(data, stop, saves, counter); });
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(lastMs)));
      stop = true;
      saver.join();
      // The first save of all parses the books; it waits on that, not on a backup.
      if (round == 0 && !saves.waits.empty()) saves.waits.erase(saves.waits.begin());
      quiet.waits.insert(quiet.waits.end(), saves.waits.begin(), saves.waits.end());
    }
    std::atomic<bool> stop{false};
    int counter = 100000 * (round + 1);
    Saves saves;
    std::thread saver([&] { saveLoop(data, stop, saves, counter); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    const auto result = host::writeBackupInBackground(data, usb, {3650, 0}, 1'800'000'000'000 + round * 1000LL);
    total.push_back(ms(Clock::now() - start));
    lastMs = std::min(total.back(), 20000.0);
    stop = true;
    saver.join();
    if (!std::holds_alternative<host::BackupWritten>(result)) {
      std::fprintf(stderr, "backup failed: %s\n", std::get<host::BackupFault>(result).detail.c_str());
      return 1;
    }
    const auto& written = std::get<host::BackupWritten>(result);
    fileMiB.push_back(written.bytes / 1048576.0);
    during.waits.insert(during.waits.end(), saves.waits.begin(), saves.waits.end());
    std::printf("round %d: backup %.0f ms, %.1f MiB, %zu pictures, %zu saves beside it, slowest %.1f ms\n", round + 1,
                total.back(), fileMiB.back(), written.pictures, saves.waits.size(),
                saves.waits.empty() ? 0.0 : *std::max_element(saves.waits.begin(), saves.waits.end()));
  }
  host::foldAllStates();
  std::printf("\nbackup written and verified: median %.0f ms (file %.1f MiB)\n", median(total), median(fileMiB));
  std::printf("save, no backup:     median %.2f ms, p99 %.2f ms, max %.2f ms (%zu saves)\n", median(quiet.waits),
              percentile(quiet.waits, 0.99), percentile(quiet.waits, 1.0), quiet.waits.size());
  std::printf("save during backup:  median %.2f ms, p99 %.2f ms, max %.2f ms (%zu saves)\n", median(during.waits),
              percentile(during.waits, 0.99), percentile(during.waits, 1.0), during.waits.size());
  const double worst = percentile(during.waits, 1.0);
  std::printf("goal: no save held up by more than 20 ms: %s\n", worst <= 20.0 ? "met" : "NOT met");
  fs::remove_all(work);
  if (argc == 5)
    for (const auto& e : fs::directory_iterator(usb))
      if (host::parseBackupFileName(e.path().filename().string())) fs::remove(e.path());
  return 0;
}
