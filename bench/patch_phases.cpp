// The host's save of one sale as a change (PATCH /api/state) against the
// whole-document POST of the same change, with the books of one month, one
// year and ten years, in process (the host's own request handling, without
// sockets), in rounds that interleave the three sizes so a busy disk or CPU
// weighs on all alike. Each change is flushed to the journal before its
// reply, as over the socket. Prints medians and the goal: the PATCH at ten
// years within 1.5 x the PATCH at one month; and for each size the fold's
// time and the slowest change made while it ran beside it.
//
// usage: patch_phases ROUNDS month.json year.json tenyears.json
// (bench/patch_host.sh makes the books with bench/books.mjs and runs it)
#include "live_state.h"
#include "router.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace http = host::http;
using Clock = std::chrono::steady_clock;

std::string readAll(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Books {
  std::string name;
  std::string text;
  fs::path folder;
  host::ServeSettings settings;
  std::string etag;
  std::vector<double> patchMs, postMs;
};

host::Reply send(Books& b, http::verb method, const std::string& body, const std::string& type) {
  host::Request request{method, "/api/state", 11};
  request.set(http::field::host, "127.0.0.1:28741");
  request.set(http::field::content_type, type);
  request.set(http::field::if_match, b.etag);
  request.body().assign(body);
  request.prepare_payload();
  host::Reply reply = host::handleRequest(request, b.settings);
  if (reply.result_int() != 200) {
    std::fprintf(stderr, "%s: %u %s\n", b.name.c_str(), reply.result_int(), std::string(reply.body().view()).c_str());
    std::exit(1);
  }
  b.etag = std::string(reply[http::field::etag]);
  return reply;
}

std::string sale(int n) {
  return R"({"id":"BENCH)" + std::to_string(n) + R"(","invoice":"INV-B-)" + std::to_string(n) +
         R"(","date":"2026-12-15","customer":"কামাল আলী 20","productId":"W11","product":"গামারি ২×৪×১০ ফুট কাঠ 11",)"
         R"("pieces":3,"cft":4,"rate":3000,"total":12000,"paid":2000,"due":10000})";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s ROUNDS month.json year.json tenyears.json\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  host::setFoldPolicy({std::chrono::hours(1), 1000000});  // folds are timed apart, not inside a change
  const fs::path root = fs::temp_directory_path() / ("sawmill-patch-bench-" + std::to_string(::getpid()));
  std::vector<Books> all;
  const char* names[] = {"month", "year", "tenyears"};
  for (int i = 0; i < 3; ++i) {
    Books b;
    b.name = names[i];
    b.text = readAll(argv[2 + i]);
    b.folder = root / b.name;
    fs::create_directories(b.folder);
    b.settings.port = 28741;
    b.settings.dataFolder = [folder = b.folder] { return folder; };
    b.etag = "\"0\"";  // no books yet
    all.push_back(std::move(b));
  }
  for (auto& b : all) send(b, http::verb::post, b.text, "application/json");
  int n = 0;
  std::vector<double> foldMs(3);
  for (int r = -1; r < rounds; ++r) {  // round -1 parses the books and is not counted
    for (auto& b : all) {
      const std::string patch = R"([{"op":"add","path":"/sales/0","value":)" + sale(n++) +
                                R"(},{"op":"replace","path":"/customers/0/due","value":)" + std::to_string(n) + "}]";
      const auto t0 = Clock::now();
      send(b, http::verb::patch, patch, "application/json-patch+json");
      if (r >= 0) b.patchMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  // The fold runs beside a stream of changes, as in the background: the
  // slowest change while it runs says how long it held them up.
  std::vector<double> heldMs(3);
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto& b = all[i];
    std::atomic<bool> done{false};
    const auto t0 = Clock::now();
    std::thread fold([&] {
      (void)host::foldState(b.folder);
      foldMs[i] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      done = true;
    });
    while (!done) {
      const std::string patch = R"([{"op":"replace","path":"/customers/0/due","value":)" + std::to_string(n++) + "}]";
      const auto p0 = Clock::now();
      send(b, http::verb::patch, patch, "application/json-patch+json");
      heldMs[i] = std::max(heldMs[i], std::chrono::duration<double, std::milli>(Clock::now() - p0).count());
    }
    fold.join();
  }
  // The same change as a whole document: the books with the sale spliced in.
  for (int r = 0; r < std::max(3, rounds / 10); ++r) {
    for (auto& b : all) {
      std::string text = b.text;
      const auto at = text.find("\"sales\":[") + 9;
      text.insert(at, sale(n++) + ",");
      const auto t0 = Clock::now();
      send(b, http::verb::post, text, "application/json");
      b.postMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  std::printf("%-10s %10s %10s %10s %12s %14s %10s %18s\n", "books", "MiB", "PATCH ms", "POST ms", "POST/PATCH",
              "PATCH vs month", "fold ms", "PATCH during fold");
  const double base = median(all[0].patchMs);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& b = all[i];
    std::printf("%-10s %10.1f %10.3f %10.1f %11.0fx %13.2fx %10.1f %15.1f ms\n", b.name.c_str(),
                b.text.size() / 1048576.0, median(b.patchMs), median(b.postMs), median(b.postMs) / median(b.patchMs),
                median(b.patchMs) / base, foldMs[i], heldMs[i]);
  }
  const double ratio = median(all[2].patchMs) / base;
  std::printf("goal: PATCH at ten years within 1.5 x one month: %.2f x (%s)\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
