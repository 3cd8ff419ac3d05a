#pragma once
// A simulated disk for the power-cut test. It stands behind the host's own
// file layer (host/platform), which tells it every step it takes on the
// real files of one data folder: creates, writes, flushes, renames,
// removals, hard links, new folders and folder flushes. From that record
// it works out, for a cut after any step, what a disk would hold once the
// power came back:
//
//  - a file's bytes: only what was flushed, or everything, or the unflushed
//    tail torn at a sector boundary, or its length reached the disk but its
//    bytes did not (zeros), or its sectors reached the disk out of order
//    (the last one written, some of those before it not);
//  - its names, in the POSIX way: a create, rename, removal or link stays
//    only once its folder was flushed; before that it may be undone, in
//    whole or from some step on;
//  - its names, in the Windows way: a folder cannot be flushed, so a folder
//    flush counts for nothing. NTFS writes every change to names into one
//    log, in order, and a file's flush writes that log up to that moment:
//    every change to names after the last file flush may be undone, from
//    some step on.
//
// The real files stay as the system's cache sees them, so the program runs
// on them unchanged; an image of the disk after a cut is written out into
// a fresh folder where the program's own start-up then runs.

#include "platform/file_events.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace simulated {

namespace fs = std::filesystem;

enum class Names { PosixKept, PosixUndone, PosixPartly, WindowsKept, WindowsUndone, WindowsPartly };
enum class Bytes { Flushed, All, Torn, Zeros, OutOfOrder };

struct CutWay {
  Names names;
  Bytes bytes;
  std::string text() const;
};

// What the disk holds after a cut: each path below the data folder (with
// "/"), a file's bytes or nullopt for a folder.
using Image = std::map<std::string, std::optional<std::string>>;

struct Step {
  enum class Kind { Opened, Emptied, Wrote, Resized, FlushedFile, Renamed, Removed, Linked, MadeFolder, FlushedFolder };
  Kind kind;
  std::string path, other;  // relative to the data folder
  std::uint64_t offset = 0;
  std::string bytes;
  std::string text() const;
};

// Records the steps taken below `root` (a folder that exists, empty, as
// the record starts) while it is installed.
class Recorder : public host::platform::FileEvents {
 public:
  explicit Recorder(fs::path root) : root_(std::move(root)) {}
  void opened(const fs::path& file, bool emptied) override;
  void wrote(const fs::path& file, std::uint64_t offset, std::string_view bytes) override;
  void resized(const fs::path& file, std::uint64_t size) override;
  void flushedFile(const fs::path& file) override;
  void renamed(const fs::path& from, const fs::path& to) override;
  void removed(const fs::path& file) override;
  void linked(const fs::path& existing, const fs::path& link) override;
  void madeFolder(const fs::path& folder) override;
  void flushedFolder(const fs::path& folder) override;

  std::size_t count();
  std::vector<Step> steps();

 private:
  void add(Step step);
  std::optional<std::string> relative(const fs::path& p) const;
  fs::path root_;
  std::mutex mutex_;
  std::vector<Step> steps_;
};

// Plays the record forward, one step at a time, and gives the image of a
// cut after the steps played so far.
class Disk {
 public:
  Disk();
  void play(const Step& step);
  Image imageAfterCut(const CutWay& way, std::mt19937_64& random) const;

 private:
  struct Node {
    bool folder = false;
    std::string bytes;    // as the system's cache holds them
    std::string durable;  // as the disk holds them
  };
  using Entries = std::map<std::string, int>;  // name -> node
  using Tree = std::map<std::string, Entries>;  // folder -> its entries
  struct NameChange {
    std::string folder;
    std::vector<std::pair<std::string, int>> set;  // node -1: the name goes
  };
  int nodeAt(const std::string& path) const;
  void change(NameChange c);
  static void apply(Tree& tree, const NameChange& c);
  std::string bytesAfterCut(const Node& node, Bytes way, std::mt19937_64& random) const;

  std::vector<Node> nodes_;
  Tree live_;
  // POSIX: each folder's entries as last flushed, and the changes since.
  Tree flushed_;
  std::map<std::string, std::vector<NameChange>> sinceFolderFlush_;
  // Windows: the names as the log holds them at the last file flush, and
  // every change since, in order.
  Tree logged_;
  std::vector<NameChange> sinceFileFlush_;
};

// Writes the image into `folder` (made afresh).
void writeImage(const Image& image, const fs::path& folder);

}  // namespace simulated
