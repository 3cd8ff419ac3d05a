#include "platform/platform.h"

#include <windows.h>

#include <iterator>

namespace host::platform {

namespace {

std::error_code lastError() {
  const DWORD code = ::GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
    return std::make_error_code(std::errc::file_exists);
  return {static_cast<int>(code), std::system_category()};
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kChunk = 1u << 30;

}  // namespace

bool exists(const fs::path& p) {
  return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code createFolders(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return ec;
}

bool isNotFound(const std::error_code& ec) {
  if (ec.category() == std::system_category())
    return ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND;
  return ec == std::errc::no_such_file_or_directory;
}

std::error_code readWholeFile(const fs::path& p, std::string& out) {
  // Full sharing: a reader must never make a concurrent save's rename fail.
  Handle file(::CreateFileW(p.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr));
  if (!file.valid()) return lastError();
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) return lastError();
  out.clear();
  out.resize(static_cast<size_t>(size.QuadPart) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, kChunk));
    if (!::ReadFile(file.get(), out.data() + have, want, &n, nullptr)) return lastError();
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  return {};
}

std::error_code readFilePart(const fs::path& p, std::uint64_t offset, std::size_t length, std::string& out) {
  Handle file(::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return lastError();
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return lastError();
  out.resize(length);
  size_t have = 0;
  while (have < length) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(length - have, kChunk));
    if (!::ReadFile(file.get(), out.data() + have, want, &n, nullptr)) return lastError();
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  return {};
}

namespace {

// WriteFile takes at most a DWORD's worth, and may write less than asked.
std::error_code writeAll(HANDLE file, std::string_view bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(left, kChunk));
    if (!::WriteFile(file, at, want, &n, nullptr)) return lastError();
    at += n;
    left -= n;
  }
  return {};
}

}  // namespace

std::error_code writeFileDurably(const fs::path& p, std::string_view bytes, CreateMode create,
                                 FileKind, std::string_view& failedStep) {
  failedStep = "create";
  Handle file(::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            create == CreateMode::Exclusive ? CREATE_NEW : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastError();
  failedStep = "write";
  if (const auto ec = writeAll(file.get(), bytes)) return ec;
  failedStep = "flush";
  if (!::FlushFileBuffers(file.get())) return lastError();
  failedStep = "close";
  if (!::CloseHandle(file.release())) return lastError();
  return {};
}

ScratchFile::~ScratchFile() { close(); }

std::error_code ScratchFile::create(const fs::path& p) {
  close();
  // Readers and a removal are never refused while it is open; "temporary"
  // lets the system keep it in memory where it can.
  const HANDLE file = ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return {};
}

std::error_code ScratchFile::write(std::string_view bytes) {
  if (!isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  return writeAll(reinterpret_cast<HANDLE>(handle_), bytes);
}

void ScratchFile::close() {
  if (isOpen()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}

std::error_code writeAtDurably(const fs::path& p, std::uint64_t offset, std::string_view bytes) {
  // Full sharing, so that readers and a later rename over the file are
  // never refused while it is open.
  Handle file(::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastError();
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return lastError();
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return lastError();
  // What stood past the offset (an entry cut short by a crash, or one
  // whose write failed) goes first, so it can never follow the new bytes.
  if (static_cast<std::uint64_t>(size.QuadPart) != offset && !::SetEndOfFile(file.get())) return lastError();
  if (const auto ec = writeAll(file.get(), bytes)) return ec;
  if (!::FlushFileBuffers(file.get())) return lastError();
  if (!::CloseHandle(file.release())) return lastError();
  return {};
}

namespace {

// Whether a failed rename over `to` may succeed a moment later: another
// program has the file open without delete sharing, as virus scanners and
// indexers do for a moment after a file changes. A read-only file or a
// folder in its place gives the same code but stays as it is.
bool mayPassSoon(DWORD code, const fs::path& to) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  if (code != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(to.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// A folder cannot be flushed here. NTFS writes every change to names in one
// log, in order, and a file's flush writes that log up to the file's own
// last change, which its new name is: after this, the rename outlasts a
// power cut, and so does every rename and removal made before it.
// A scanner that opened the new file without write sharing is waited for,
// as a rename waits for one.
std::error_code flushRenamed(const fs::path& to) {
  constexpr DWORD kWaits[] = {10, 20, 40, 80, 150, 250, 250, 250};
  for (std::size_t attempt = 0;; ++attempt) {
    Handle file(::CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
      if (!::FlushFileBuffers(file.get())) return lastError();
      return {};
    }
    const DWORD code = ::GetLastError();
    if (attempt == std::size(kWaits) || code != ERROR_SHARING_VIOLATION) {
      ::SetLastError(code);
      return lastError();
    }
    ::Sleep(kWaits[attempt]);
  }
}

}  // namespace

std::error_code replaceFile(const fs::path& from, const fs::path& to) {
  // About a second in all before the save is refused.
  constexpr DWORD kWaits[] = {10, 20, 40, 80, 150, 250, 250, 250};
  for (std::size_t attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return flushRenamed(to);
    const DWORD code = ::GetLastError();
    if (attempt == std::size(kWaits) || !mayPassSoon(code, to)) {
      ::SetLastError(code);
      return lastError();
    }
    ::Sleep(kWaits[attempt]);
  }
}

std::error_code renameNoReplace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name (a link too) stays.
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(code), std::system_category()};
  }
  return {};
}

std::error_code flushFolder(const fs::path&) { return {}; }

bool removeFile(const fs::path& p, std::error_code& ec) {
  ec.clear();
  if (::DeleteFileW(p.c_str())) return true;
  const DWORD code = ::GetLastError();
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
    ::SetLastError(code);
    ec = lastError();
  }
  return false;
}

bool pathsEqualIgnoringCase(const fs::path& a, const fs::path& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace host::platform
