#pragma once
// How a backup keeps out of the way of the saves that go on meanwhile.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

namespace host {

// The piece a backup is written, read back and hashed in, with a rest
// between pieces.
inline constexpr std::size_t kBackupPiece = 1024 * 1024;

// Keeps a backup's disk and CPU work in short steps with a rest after each
// as long as the step took (a few milliseconds at most): the backup takes
// at most about half of what a save needs (the disk's queue, a core, and
// the process's share of the cores, which a background thread's low
// priority does not protect across processes), so a save that comes
// meanwhile waits for one step, never for a run of them.
class Pacer {
 public:
  void rest() {
    const auto worked = std::chrono::steady_clock::now() - since_;
    std::this_thread::sleep_for(std::clamp<std::chrono::steady_clock::duration>(worked, kShortest, kLongest));
    since_ = std::chrono::steady_clock::now();
  }

 private:
  static constexpr std::chrono::steady_clock::duration kShortest = std::chrono::microseconds(500);
  static constexpr std::chrono::steady_clock::duration kLongest = std::chrono::milliseconds(20);
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

}  // namespace host
