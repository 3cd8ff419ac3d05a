// The host's own work on a posted state document, phase by phase, in-process
// and on the same documents post_client sends: the host's JSON check, the
// durable replacement of state.json, and the whole API handler (data folder,
// check and store). What the end-to-end time holds beyond the
// handler is the receiving of the body.
//
// The store is also timed as the API runs it, without and with keeping the
// replaced document in history, each in a folder of its own. The history
// folder is filled first, so every timed save also prunes a version, as it
// does once a mill has saved twenty times.
//
// usage: host_phases ROUNDS SIZES_MIB FOLDER
#include "document_api.h"
#include "document_store.h"
#include "history_pruning.h"
#include "revisions.h"
#include "json_check.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../bench/state_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class F>
double timeMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ROUNDS SIZES_MIB FOLDER\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::size_t> sizes;
  for (char* s = std::strtok(argv[2], ","); s; s = std::strtok(nullptr, ",")) sizes.push_back(std::atoi(s));
  const std::filesystem::path base = argv[3];
  const std::filesystem::path folder = base / "Quillvane" / "VadIdev";
  std::filesystem::create_directories(folder);
  ::setenv("LOCALAPPDATA", base.c_str(), 1);

  std::mt19937_64 rng(bench::kSeed);
  std::printf("%-8s %-14s %10s %10s\n", "size", "phase", "median ms", "MB/s");
  bool ok = true;
  for (std::size_t mib : sizes) {
    const std::size_t size = bench::documentSize(mib);
    const std::string doc = bench::stateDocument(size, rng);
    host::Request request{host::http::verb::post, "/api/state", 11};
    request.set(host::http::field::host, "127.0.0.1:28741");
    request.body().assign(doc);

    const std::filesystem::path plain = base / ("plain-" + std::to_string(mib));
    const std::filesystem::path kept = base / ("history-" + std::to_string(mib));
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(kept);
    for (std::size_t i = 0; i <= host::kRecentVersions; ++i)
      ok = ok && host::storeDocument(kept, "state.json", doc, std::nullopt, true).outcome ==
                     host::StoreResult::Outcome::Stored;
    host::waitForPruning();

    std::vector<double> check, store, handler, without, with, pruning;
    for (int r = -1; r < rounds; ++r) {  // round -1 warms up and is not counted
      bool accepted = false;
      const double c = timeMs([&] { accepted = host::isOneJsonText(doc); });
      std::optional<std::string> error;
      const double s = timeMs([&] { error = host::replaceDocument(folder, "state.json", doc); });
      host::Reply reply;
      const double h = timeMs([&] { reply = host::apiHandler(request, "/api/state", [&] { return folder; }); });
      ok = ok && accepted && !error && reply.result() == host::http::status::ok;
      // Alternate which of the two goes first, so neither always finds the
      // disk busy with the other's flush.
      double w = 0, n = 0, p = 0;
      const auto timeStore = [&](const std::filesystem::path& folder, bool history) {
        host::StoreResult result;
        // Each save starts with nothing of the earlier ones left to write
        // back, so neither pays for the other's pages.
        ::sync();
        const double t = timeMs([&] { result = host::storeDocument(folder, "state.json", doc, std::nullopt, history); });
        ok = ok && result.outcome == host::StoreResult::Outcome::Stored;
        // The save's reply does not wait for the pruning; the next save of
        // the benchmark does, so the pruning thread never runs under it.
        if (history) p = timeMs([] { host::waitForPruning(); });
        return t;
      };
      if (r % 2) {
        n = timeStore(plain, false);
        w = timeStore(kept, true);
      } else {
        w = timeStore(kept, true);
        n = timeStore(plain, false);
      }
      if (r < 0) continue;
      check.push_back(c), store.push_back(s), handler.push_back(h), without.push_back(n), with.push_back(w);
      pruning.push_back(p);
    }
    const auto row = [&](const char* phase, const std::vector<double>& v) {
      const double m = median(v);
      std::printf("%-8s %-14s %10.1f %10.0f\n", (std::to_string(mib) + "MiB").c_str(), phase, m, size / 1e6 / (m / 1000));
    };
    row("json-check", check);
    row("store", store);
    row("api-handler", handler);
    row("save-plain", without);
    row("save-history", with);
    row("prune-after", pruning);
    std::printf("%-8s %-14s %10.3f\n", (std::to_string(mib) + "MiB").c_str(), "history-ratio",
                median(with) / median(without));
    std::filesystem::remove_all(plain);
    std::filesystem::remove_all(kept);
  }
  if (!ok) std::fprintf(stderr, "host_phases: a document was refused or not stored\n");
  return ok ? 0 : 1;
}
