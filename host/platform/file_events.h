#pragma once
// What the file layer does to the disk, step by step, told to an observer
// that a test installs: the power-cut test's simulated disk records every
// create, write, flush, rename, removal, hard link, new folder and folder
// flush, of the data folder and of a backup folder alike, and works out
// what a disk would hold had the power gone after any of them. Nothing is
// installed in the program; a call then costs one load of a pointer next
// to a system call.
//
// Paths are the ones the file layer was given. Each event is reported
// after the step succeeded.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace host::platform {

class FileEvents {
 public:
  virtual ~FileEvents() = default;
  // A file opened for writing: made when missing (empty), and emptied too
  // when `emptied`.
  virtual void opened(const std::filesystem::path& file, bool emptied) = 0;
  virtual void wrote(const std::filesystem::path& file, std::uint64_t offset, std::string_view bytes) = 0;
  virtual void resized(const std::filesystem::path& file, std::uint64_t size) = 0;
  // The file's data and length are on stable storage.
  virtual void flushedFile(const std::filesystem::path& file) = 0;
  virtual void renamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void removed(const std::filesystem::path& file) = 0;
  virtual void linked(const std::filesystem::path& existing, const std::filesystem::path& link) = 0;
  virtual void madeFolder(const std::filesystem::path& folder) = 0;
  // The folder's entries (names made, renamed, removed) are on stable storage.
  virtual void flushedFolder(const std::filesystem::path& folder) = 0;
};

namespace detail {
inline std::atomic<FileEvents*> fileEventsObserver{nullptr};
}

// Installs (or, with nullptr, removes) the observer; tests only.
inline void setFileEvents(FileEvents* events) { detail::fileEventsObserver.store(events); }
inline FileEvents* fileEvents() { return detail::fileEventsObserver.load(std::memory_order_acquire); }

}  // namespace host::platform
