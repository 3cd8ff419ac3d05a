#include "history_pruning.h"

#include "document_store.h"
#include "pictures.h"
#include "platform/platform.h"

#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

struct Job {
  fs::path folder;
  std::string documentName;
  HistoryClock clock;
  CurrentTexts currentTexts;
};

void removePicturesNoLongerNamed(const Job& job, PictureNamesOfVersions& names) {
  if (!hasStoredPictures(job.folder)) return;
  // The document first, the versions after: a save in between turns the
  // document read here into a version, which the listing then finds, so no
  // document that names a picture is ever missed.
  std::string current;
  if (job.currentTexts) {
    auto texts = job.currentTexts();
    if (!texts) return;
    current = std::move(*texts);
  } else if (readDocument(job.folder, job.documentName, "", current)) {
    // A document that is there but cannot be read may name any picture.
    return;
  }
  std::vector<fs::path> files;
  for (const auto& version : listVersions(job.folder)) files.push_back(version.file);
  names.removeNamedByNone(job.folder, current, files);
}

void prune(const Job& job, PictureNamesOfVersions& names) {
  std::vector<KeptVersion> unwanted;
  {
    // Decided under the write lock: a save keeps and (when its rename
    // fails) drops its version within one holding of it, so the listing
    // never holds a version that is about to vanish, and the newest version
    // — which the rule always keeps — is the one just kept.
    std::lock_guard<std::mutex> lock(documentWriteLock());
    auto versions = listVersions(job.folder);
    const auto kept = keptByRule(versions, job.clock);
    for (std::size_t i = 0; i < versions.size(); ++i)
      if (!kept[i]) unwanted.push_back(std::move(versions[i]));
  }
  // Saves that come meanwhile only add newer versions, which can only make
  // the rule want these less.
  bool removed = false;
  for (const auto& version : unwanted) {
    std::error_code ec;
    removed = platform::removeFile(version.file, ec) || removed;
  }
  if (removed) removePicturesNoLongerNamed(job, names);
}

class Pruner {
 public:
  ~Pruner() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // What was asked for still runs: the process ends after it.
    if (thread_.joinable()) thread_.join();
  }

  void schedule(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = platform::utf8(job.folder) + '\n' + job.documentName;
    waiting_.insert_or_assign(key, std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return waiting_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const Job job = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
      busy_ = true;
      lock.unlock();
      try {
        prune(job, names_);
      } catch (...) {
        // A pruning that fails leaves versions for the next one.
      }
      lock.lock();
      busy_ = false;
      if (waiting_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::map<std::string, Job> waiting_;
  bool busy_ = false;
  bool stopping_ = false;
  // Used by the pruning thread alone.
  PictureNamesOfVersions names_;
  std::thread thread_;
};

Pruner& pruner() {
  // Made after the write lock, so it is ended (and its last pruning run)
  // before the lock is.
  documentWriteLock();
  static Pruner instance;
  return instance;
}

}  // namespace

void schedulePruning(const fs::path& dataFolder, std::string_view documentName, const HistoryClock& clock,
                     CurrentTexts currentTexts) {
  pruner().schedule(Job{dataFolder, std::string(documentName), clock, std::move(currentTexts)});
}

void waitForPruning() { pruner().wait(); }

}  // namespace host
