/*
 * Reads documents whole and replaces them through a temporary file. Every write goes through
 * writeBeside, which leaves a complete, flushed file next to the target; platform::replaceFile
 * then puts it in place, and a failed step removes the file again. replaceDocument is
 * writeTemporary followed by commitTemporary, while replaceWholeFile does the same for any path
 * and reports the failed step instead of a text. None of them takes documentWriteLock, so ordering
 * the writes is up to the callers.
 */
#include "document_store.h"

#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <variant>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// Gives 16 hex digits, which with the closing zero fill the 17 characters. Each thread has its own
// generator, and the shared counter is mixed in. A name can still be taken, which writeBeside
// handles by trying another.
std::string uniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t value = random() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string failure(std::string_view operation, const fs::path& target, const std::error_code& ec) {
  // The file is named in full even when the data folder is a relative one
  // (no user folder variable set), so the message says where it really is.
  std::error_code ignored;
  fs::path full = fs::absolute(target, ignored);
  // absolute() gives an empty path when it fails; the path as given is then better than none.
  if (full.empty()) full = target;
  return std::string(operation) + " " + platform::utf8(full) + ": " + platform::errorText(ec);
}

std::string_view describeStep(std::string_view step) {
  if (step == "create") return "create temporary file for";
  return step;
}

// Writes the bytes, flushed, to a fresh temporary file beside `target`
// (another name when one is taken). On failure `failedStep` names the step
// and no temporary file is left.
std::error_code writeBeside(const fs::path& target, std::string_view bytes, platform::FileKind kind,
                            std::string_view& failedStep, fs::path& temporary) {
  std::error_code ec;
  for (int attempt = 0; attempt < 4; ++attempt) {
    temporary = temporaryBeside(target);
    ec = platform::writeFileDurably(temporary, bytes, platform::CreateMode::Exclusive, kind, failedStep);
    // Only a name already taken is worth another try; success or any other error ends the loop.
    // After four taken names the error goes to the caller.
    if (!(ec == std::errc::file_exists && failedStep == "create")) break;
  }
  // When "create" failed, no file of ours exists and the name may belong to another writer, so
  // nothing is removed. After a later step the file is ours and has to go.
  if (ec && failedStep != "create") {
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
  }
  return ec;
}

}  // namespace

std::optional<std::string> readDocument(const fs::path& folder, std::string_view name,
                                        std::string_view fallback, std::string& bytes) {
  const fs::path file = folder / fs::path(name);
  const std::error_code ec = platform::readWholeFile(file, bytes);
  if (ec && !platform::isNotFound(ec)) return failure("read", file, ec);
  // An error that gets this far can only be "not found", so a missing file and an empty one both
  // give the fallback.
  if (ec || bytes.empty()) bytes = fallback;
  return std::nullopt;
}

std::error_code replaceWholeFile(const fs::path& target, std::string_view bytes,
                                 platform::FileKind kind, std::string_view& failedStep) {
  fs::path temporary;
  if (auto ec = writeBeside(target, bytes, kind, failedStep, temporary)) return ec;
  if (auto replaceError = platform::replaceFile(temporary, target)) {
    failedStep = "replace";
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
    return replaceError;
  }
  return {};
}

// On success the caller owns the temporary file and must either commit it or remove it.
std::variant<fs::path, std::string> writeTemporary(const fs::path& folder, std::string_view name,
                                                    std::string_view bytes) {
  const fs::path target = folder / fs::path(name);
  std::string_view step;
  fs::path temporary;
  if (auto ec = writeBeside(target, bytes, platform::FileKind::Document, step, temporary))
    return failure(describeStep(step), target, ec);
  return temporary;
}

std::optional<std::string> commitTemporary(const fs::path& temporary, const fs::path& target) {
  if (auto replaceError = platform::replaceFile(temporary, target)) {
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
    return failure("replace", target, replaceError);
  }
  return std::nullopt;
}

std::optional<std::string> replaceDocument(const fs::path& folder, std::string_view name,
                                           std::string_view bytes) {
  auto written = writeTemporary(folder, name, bytes);
  if (auto* error = std::get_if<std::string>(&written)) return std::move(*error);
  return commitTemporary(std::get<fs::path>(written), folder / fs::path(name));
}

// Not recursive: a thread that holds it must not lock it again. That is why functions called
// within a save, such as replaceDocument, leave it alone.
std::mutex& documentWriteLock() {
  // One serving process owns the data folder (the port admits one), so a
  // lock of this process orders every write of a document.
  static std::mutex lock;
  return lock;
}

fs::path temporaryBeside(const fs::path& target) {
  fs::path temporary = target;
  temporary += std::string(kTemporaryInfix) + uniqueSuffix();
  return temporary;
}

// Must run before writing starts, because a temporary file still being written matches as well.
// For "state.json" it removes "state.json.tmp-" with at least one character after it. A missing
// folder sets `ec`, and the loop does not run.
void removeStrayTemporaries(const fs::path& folder, std::span<const std::string_view> names) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = platform::utf8(it->path().filename());
    for (std::string_view name : names) {
      const std::string prefix = std::string(name) + std::string(kTemporaryInfix);
      std::error_code ignored;
      if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
          it->is_regular_file(ignored)) {
        platform::removeFile(it->path(), ignored);
      }
    }
  }
}

}  // namespace host
