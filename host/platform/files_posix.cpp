#include "platform/platform.h"

#include "fault_injection.h"
#include "platform/file_events.h"

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>

namespace host::platform {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

fs::path folderOf(const fs::path& p) {
  fs::path folder = p.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

bool exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::error_code createFolders(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return {};
  const fs::path parent = dir.parent_path();
  if (parent != dir) {
    if (auto failed = createFolders(parent)) return failed;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    if (errno != EEXIST) return lastError();
    if (!fs::is_directory(dir, ec)) return std::make_error_code(std::errc::not_a_directory);
    return {};
  }
  if (auto* events = fileEvents()) events->madeFolder(dir);
  // The new folder's name is durable once its parent is flushed: a file
  // made durable inside it must not vanish with the folder in a power cut.
  return flushFolder(folderOf(dir));
}

bool isNotFound(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

std::error_code readWholeFile(const fs::path& p, std::string& out) {
  // Non-blocking, so that a pipe put in a document's place cannot hang the
  // read; anything but a regular file is refused.
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return lastError();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return lastError();
  if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  out.clear();
  // The size is a hint: a file that grows or shrinks meanwhile is read to its end.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return {};
}

std::error_code readFilePart(const fs::path& p, std::uint64_t offset, std::size_t length, std::string& out) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return lastError();
  out.resize(length);
  size_t have = 0;
  while (have < length) {
    const ssize_t n = ::pread(fd.get(), out.data() + have, length - have, static_cast<off_t>(offset + have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return {};
}

std::error_code writeFileDurably(const fs::path& p, std::string_view bytes, CreateMode create,
                                 FileKind kind, std::string_view& failedStep) {
  const mode_t mode = kind == FileKind::Executable ? 0755 : 0644;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= create == CreateMode::Exclusive ? O_EXCL : O_TRUNC;
  failedStep = "create";
  Fd fd(::open(p.c_str(), flags, mode));
  if (fd.get() < 0) return lastError();
  auto* events = fileEvents();
  if (events) events->opened(p, true);
  // A file that existed before keeps its old mode through O_TRUNC; an
  // installed program must stay runnable.
  if (kind == FileKind::Executable && ::fchmod(fd.get(), mode) != 0) return lastError();
  failedStep = "write";
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  if (events) events->wrote(p, 0, bytes);
  failedStep = "flush";
  if (!faultOn(host::Fault::NoFlushBeforeRename) && !faultOn(host::Fault::BackupUnflushed)) {
    if (::fsync(fd.get()) != 0) return lastError();
    if (events) events->flushedFile(p);
  }
  failedStep = "close";
  if (::close(fd.release()) != 0) return lastError();
  return {};
}

std::error_code writeAtDurably(const fs::path& p, std::uint64_t offset, std::string_view bytes) {
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) return lastError();
  auto* events = fileEvents();
  if (events) events->opened(p, false);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return lastError();
  // What stood past the offset (an entry cut short by a crash, or one
  // whose write failed) goes first, so it can never follow the new bytes.
  if (static_cast<std::uint64_t>(st.st_size) != offset) {
    if (::ftruncate(fd.get(), static_cast<off_t>(offset)) != 0) return lastError();
    if (events) events->resized(p, offset);
  }
  const char* at = bytes.data();
  size_t left = bytes.size();
  off_t position = static_cast<off_t>(offset);
  while (left > 0) {
    ssize_t n = ::pwrite(fd.get(), at, left, position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    at += n;
    position += n;
    left -= static_cast<size_t>(n);
  }
  if (events) events->wrote(p, offset, bytes);
  // fdatasync carries the file's new length too: the entry reads back
  // after a power cut.
  if (!faultOn(host::Fault::ReplyBeforeFlush) && !faultOn(host::Fault::BackupUnflushed)) {
    if (::fdatasync(fd.get()) != 0) return lastError();
    if (events) events->flushedFile(p);
  }
  if (::close(fd.release()) != 0) return lastError();
  return {};
}

ScratchFile::~ScratchFile() { close(); }

std::error_code ScratchFile::create(const fs::path& p) {
  close();
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return lastError();
  handle_ = fd;
  return {};
}

std::error_code ScratchFile::write(std::string_view bytes) {
  if (!isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

void ScratchFile::close() {
  if (isOpen()) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

std::error_code replaceFile(const fs::path& from, const fs::path& to) {
  // A rename ignores the old file's own permissions. A document that was
  // made read-only, or that this user may not write, stays as it is, as it
  // would if it were written in place.
  struct stat st;
  if (::stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ((st.st_mode & 0222) == 0 || ::access(to.c_str(), W_OK) != 0))
    return std::make_error_code(std::errc::permission_denied);
  if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
  if (auto* events = fileEvents()) events->renamed(from, to);
  // The renamed file is flushed as the Windows layer flushes it (there the
  // flush is what makes the rename durable; here it costs a fraction of a
  // millisecond, the bytes being on the disk already), so that both take the same steps
  // and the power-cut test's Windows profile checks the steps taken there.
  {
    Fd file(::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return lastError();
    if (::fsync(file.get()) != 0) return lastError();
    if (auto* events = fileEvents()) events->flushedFile(to);
  }
  // The rename is only durable once the folder that records it is synced.
  if (!faultOn(host::Fault::NoFolderFlush))
    if (auto ec = flushFolder(folderOf(to))) return ec;
  return {};
}

// Systems whose folders cannot be flushed say so with EINVAL.
std::error_code flushFolder(const fs::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return lastError();
  std::error_code ec;
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) ec = lastError();
  ::close(dir);
  if (!ec)
    if (auto* events = fileEvents()) events->flushedFolder(folder);
  return ec;
}

std::error_code renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // File systems without the flag (some network and FUSE ones): checked
    // first, then renamed. The names are the host's own, never chosen by
    // another program, so the gap between the two is harmless.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {errno, std::generic_category()};
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
    if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  }
  if (auto* events = fileEvents()) events->renamed(from, to);
  return flushFolder(folderOf(to));
}

bool removeFile(const fs::path& p, std::error_code& ec) {
  ec.clear();
  if (::unlink(p.c_str()) != 0) {
    if (errno != ENOENT) ec = lastError();
    return false;
  }
  if (auto* events = fileEvents()) events->removed(p);
  return true;
}

namespace {

// Decodes one UTF-8 sequence; a byte that starts no valid sequence stands
// for itself (offset into a private range so it never equals a letter).
char32_t nextCodePoint(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0x110000 + b;
  }
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cont = byte(i + k);
    if ((cont >> 6) != 0x2) {
      ++i;
      return 0x110000 + b;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

bool pathsEqualIgnoringCase(const fs::path& a, const fs::path& b) {
  static const locale_t utf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const std::string& x = a.native();
  const std::string& y = b.native();
  auto fold = [](char32_t c) -> char32_t {
    if (c >= 0x110000) return c;
    if (utf8Locale != static_cast<locale_t>(0))
      return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8Locale));
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  };
  size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (fold(nextCodePoint(x, i)) != fold(nextCodePoint(y, j))) return false;
  }
  return i == x.size() && j == y.size();
}

}  // namespace host::platform
