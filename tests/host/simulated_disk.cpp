/*
 * Turns a record of file steps into what a disk could hold if the power went at that point. The
 * Recorder takes events on real paths, drops those outside its root and keeps the rest in order as
 * Steps. Disk plays those Steps in the same order, keeping the names as the system sees them
 * beside a flushed copy for POSIX and a logged copy for Windows, each with the changes made since.
 * imageAfterCut picks one copy, replays some of its pending changes, then settles each file's
 * bytes. writeImage puts the result into a real folder.
 */
#include "simulated_disk.h"

#include <fstream>
#include <stdexcept>

namespace simulated {

namespace {

constexpr std::uint64_t kSector = 512;

// A path without a slash gives "", which is also the key of the data folder in Disk's trees.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

// The tables are indexed by enum value, so their order must follow Names and Bytes in the header.
std::string CutWay::text() const {
  static const char* nameWays[] = {"posix, names kept",   "posix, unflushed names undone",   "posix, names partly undone",
                                "windows, names kept", "windows, unflushed names undone", "windows, names partly undone"};
  static const char* byteWays[] = {"flushed bytes only", "all bytes", "unflushed tail torn at a sector",
                                "unflushed tail zeros", "sectors out of order"};
  return std::string(nameWays[static_cast<int>(names)]) + "; " + byteWays[static_cast<int>(bytes)];
}

std::string Step::text() const {
  static const char* kinds[] = {"open",   "create", "write", "resize",   "flush",
                                "rename", "remove", "link",  "make folder", "flush folder"};
  std::string t = std::string(kinds[static_cast<int>(kind)]) + " " + (path.empty() ? "the data folder" : path);
  if (!other.empty()) t += " -> " + other;
  if (kind == Kind::Wrote) t += " @" + std::to_string(offset) + " +" + std::to_string(bytes.size());
  if (kind == Kind::Resized) t += " to " + std::to_string(offset);
  return t;
}

// ---- the record --------------------------------------------------------------

std::optional<std::string> Recorder::relative(const fs::path& p) const {
  // Works on the text of the paths alone, so a file already removed or renamed away still gets its
  // relative name.
  const fs::path r = p.lexically_normal().lexically_relative(root_.lexically_normal());
  if (r.empty() || *r.begin() == "..") return std::nullopt;
  return r.generic_string();
}

void Recorder::add(Step step) {
  // The order in which callers get the lock is the order in which Disk will replay the steps.
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(std::move(step));
}

void Recorder::opened(const fs::path& file, bool emptied) {
  if (auto r = relative(file)) add({emptied ? Step::Kind::Emptied : Step::Kind::Opened, *r, {}, 0, {}});
}
void Recorder::wrote(const fs::path& file, std::uint64_t offset, std::string_view bytes) {
  if (auto r = relative(file)) add({Step::Kind::Wrote, *r, {}, offset, std::string(bytes)});
}
void Recorder::resized(const fs::path& file, std::uint64_t size) {
  // The new size travels in the step's offset field, where play and Step::text look for it.
  if (auto r = relative(file)) add({Step::Kind::Resized, *r, {}, size, {}});
}
void Recorder::flushedFile(const fs::path& file) {
  if (auto r = relative(file)) add({Step::Kind::FlushedFile, *r, {}, 0, {}});
}
void Recorder::renamed(const fs::path& from, const fs::path& to) {
  auto a = relative(from), b = relative(to);
  // A rename with one end outside the root is not recorded at all.
  if (a && b) add({Step::Kind::Renamed, *a, *b, 0, {}});
}
void Recorder::removed(const fs::path& file) {
  if (auto r = relative(file)) add({Step::Kind::Removed, *r, {}, 0, {}});
}
void Recorder::linked(const fs::path& existing, const fs::path& link) {
  auto a = relative(existing), b = relative(link);
  if (a && b) add({Step::Kind::Linked, *a, *b, 0, {}});
}
void Recorder::madeFolder(const fs::path& folder) {
  if (auto r = relative(folder)) add({Step::Kind::MadeFolder, *r, {}, 0, {}});
}
void Recorder::flushedFolder(const fs::path& folder) {
  // The data folder itself is "" here.
  const fs::path r = folder.lexically_normal().lexically_relative(root_.lexically_normal());
  if (r.empty() || *r.begin() == "..") return;
  add({Step::Kind::FlushedFolder, r == "." ? std::string() : r.generic_string(), {}, 0, {}});
}

std::size_t Recorder::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_.size();
}

std::vector<Step> Recorder::steps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_;
}

// ---- the disk ----------------------------------------------------------------

Disk::Disk() {
  nodes_.push_back({true, {}, {}});  // the data folder, durable as the record starts
  // The data folder must be in live_ from the start, since nodeAt throws for a folder that has no
  // entry there.
  live_[""] = flushed_[""] = logged_[""] = {};
}

int Disk::nodeAt(const std::string& path) const {
  const auto folder = live_.find(folderOf(path));
  if (folder == live_.end()) throw std::logic_error("no folder for " + path);
  const auto entry = folder->second.find(nameOf(path));
  if (entry == folder->second.end()) throw std::logic_error("no file " + path);
  return entry->second;
}

// Applies the pairs in order, and erasing a missing name does nothing. A rename of a file onto its
// own name therefore erases it and puts it back.
void Disk::apply(Tree& tree, const NameChange& c) {
  auto& entries = tree[c.folder];
  for (const auto& [name, node] : c.set) {
    if (node < 0) entries.erase(name);
    else entries[name] = node;
  }
}

void Disk::change(NameChange c) {
  apply(live_, c);
  // The same change waits in both lists because a folder flush settles only the first and a file
  // flush only the second. The move has to come last, as c is still read here.
  sinceFolderFlush_[c.folder].push_back(c);
  sinceFileFlush_.push_back(std::move(c));
}

void Disk::play(const Step& step) {
  using Kind = Step::Kind;
  const std::string folder = folderOf(step.path);
  switch (step.kind) {
    case Kind::Opened:
    case Kind::Emptied: {
      const auto& entries = live_[folder];
      const auto it = entries.find(nameOf(step.path));
      if (it == entries.end()) {
        // Nodes are never taken out of nodes_, so an index stays valid after its name is removed
        // and an undone removal can bring the file back.
        nodes_.push_back({});
        change({folder, {{nameOf(step.path), static_cast<int>(nodes_.size() - 1)}}});
      } else if (step.kind == Kind::Emptied) {
        // Only the cached bytes go. The durable ones stay, so a cut before the next flush can
        // still show the old contents.
        nodes_[static_cast<std::size_t>(it->second)].bytes.clear();
      }
      break;
    }
    case Kind::Wrote: {
      std::string& bytes = nodes_[static_cast<std::size_t>(nodeAt(step.path))].bytes;
      // A write past the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte file make
      // it 14 long, with 6 to 9 zero.
      if (bytes.size() < step.offset + step.bytes.size()) bytes.resize(step.offset + step.bytes.size(), '\0');
      bytes.replace(step.offset, step.bytes.size(), step.bytes);
      break;
    }
    case Kind::Resized:
      nodes_[static_cast<std::size_t>(nodeAt(step.path))].bytes.resize(step.offset, '\0');
      break;
    case Kind::FlushedFile: {
      Node& node = nodes_[static_cast<std::size_t>(nodeAt(step.path))];
      node.durable = node.bytes;
      // The log is written up to this moment, every change to names in it.
      logged_ = live_;
      // The list holds only changes that logged_ lacks, so it empties together with the copy
      // above. flushed_ is untouched: in the POSIX way the names still wait for their folder's
      // flush.
      sinceFileFlush_.clear();
      break;
    }
    case Kind::Renamed: {
      if (folderOf(step.other) != folder) throw std::logic_error("a rename across folders: " + step.text());
      const int node = nodeAt(step.path);
      // Both halves sit in one NameChange, so a cut keeps or undoes the rename as a whole. An
      // existing target simply has its node replaced.
      change({folder, {{nameOf(step.path), -1}, {nameOf(step.other), node}}});
      break;
    }
    case Kind::Removed:
      (void)nodeAt(step.path);
      change({folder, {{nameOf(step.path), -1}}});
      break;
    case Kind::Linked: {
      const int node = nodeAt(step.path);
      // Both names now lead to one node, so a write or flush through either counts for both.
      change({folderOf(step.other), {{nameOf(step.other), node}}});
      break;
    }
    case Kind::MadeFolder:
      nodes_.push_back({true, {}, {}});
      // The new folder's own entries start empty in all three trees, while its name in the parent
      // is a pending change like any other.
      live_[step.path];
      flushed_[step.path];
      logged_[step.path];
      change({folder, {{nameOf(step.path), static_cast<int>(nodes_.size() - 1)}}});
      break;
    case Kind::FlushedFolder:
      // Settles this folder's names only, not the bytes of its files nor the Windows log.
      flushed_[step.path] = live_[step.path];
      sinceFolderFlush_[step.path].clear();
      break;
  }
}

std::string Disk::bytesAfterCut(const Node& node, Bytes way, std::mt19937_64& random) const {
  const std::string& now = node.bytes;
  const std::string& durable = node.durable;
  if (now == durable || way == Bytes::Flushed) return durable;
  if (way == Bytes::All) return now;
  // The bytes that may not have reached the disk: from where the two part.
  std::size_t same = 0;
  while (same < now.size() && same < durable.size() && now[same] == durable[same]) ++same;
  // Only shortened (emptied in place, say): nothing new to tear or reorder,
  // and the new length reached the disk or it did not.
  if (same == now.size()) return random() % 2 ? now : durable;
  std::string bytes = now;
  switch (way) {
    case Bytes::Torn: {
      // Whole sectors from the first unflushed one on, up to some sector.
      const std::uint64_t first = same / kSector * kSector;
      const std::uint64_t sectors = (now.size() - first + kSector - 1) / kSector;
      const std::uint64_t keep = first + kSector * (random() % (sectors + 1));
      // With 1000 bytes in common and 1800 now, first is 512 and sectors is 3, so keep is 512,
      // 1024, 1536 or 2048, and the clamp makes the length 1000, 1024, 1536 or 1800. The common
      // part is never cut.
      bytes.resize(std::max<std::uint64_t>(same, std::min<std::uint64_t>(keep, now.size())));
      break;
    }
    case Bytes::Zeros:
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(same), bytes.end(), '\0');
      break;
    case Bytes::OutOfOrder: {
      // The sectors went to the disk in any order and some never did; the
      // last one did, so the file's end looks whole.
      const std::size_t last = (now.size() - 1) / kSector * kSector;
      // For 1800 bytes, last is 1536, so only the sectors at 512 and 1024 may turn to zeros, the
      // first of them from byte `same` on. If the difference starts in the last sector, nothing is
      // lost.
      for (std::size_t at = same / kSector * kSector; at < last; at += kSector) {
        if (random() % 2) continue;
        const std::size_t from = std::max(at, same), to = std::min<std::size_t>(at + kSector, now.size());
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), '\0');
      }
      break;
    }
    default:
      break;
  }
  return bytes;
}

// Leaves the disk unchanged, so several ways can be tried after the same step. The maps are walked
// in order, so the same generator state gives the same image.
Image Disk::imageAfterCut(const CutWay& way, std::mt19937_64& random) const {
  // Gives how many pending changes survive, counted from the oldest: with 3 pending, the partial
  // ways draw 0 to 3.
  const auto upTo = [&](std::size_t size) -> std::size_t {
    switch (way.names) {
      case Names::PosixKept:
      case Names::WindowsKept: return size;
      case Names::PosixUndone:
      case Names::WindowsUndone: return 0;
      default: return static_cast<std::size_t>(random() % (size + 1));
    }
  };
  Tree names;
  if (way.names == Names::PosixKept || way.names == Names::PosixUndone || way.names == Names::PosixPartly) {
    names = flushed_;
    for (const auto& [folder, changes] : sinceFolderFlush_) {
      // Drawn for each folder separately, so one folder may lose its changes while another keeps
      // them.
      const std::size_t keep = upTo(changes.size());
      for (std::size_t i = 0; i < keep; ++i) apply(names, changes[i]);
    }
  } else {
    names = logged_;
    // One draw covers all folders, because the log is in order: a change survives only if every
    // earlier one did.
    const std::size_t keep = upTo(sinceFileFlush_.size());
    for (std::size_t i = 0; i < keep; ++i) apply(names, sinceFileFlush_[i]);
  }
  Image image;
  // Walks down from the data folder, so a folder whose creation was undone takes its files out of
  // the image too.
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    for (const auto& [name, index] : names[folder]) {
      const Node& node = nodes_[static_cast<std::size_t>(index)];
      const std::string path = join(folder, name);
      if (node.folder) {
        image[path] = std::nullopt;
        folders.push_back(path);
      } else {
        image[path] = bytesAfterCut(node, way.bytes, random);
      }
    }
  }
  return image;
}

void writeImage(const Image& image, const fs::path& folder) {
  fs::create_directories(folder);
  // Files already in `folder` that the image lacks are left there, so the result matches the image
  // only if it starts empty.
  for (const auto& [path, bytes] : image) {
    const fs::path p = folder / fs::path(path);
    if (!bytes) {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << *bytes;
  }
}

}  // namespace simulated
