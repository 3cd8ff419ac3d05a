#include "revisions.h"

#include "document_store.h"
#include "header_values.h"
#include "history_pruning.h"
#include "platform/platform.h"
#include "platform/links.h"

#include <mutex>
#include <variant>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoDocument = "\"0\"";

// Whether an If-Match or If-None-Match value names `current`: "*" while a
// document exists, or a list of tags holding it. A weak tag ("W/" before
// it) counts only for `weakMatches`.
bool tagListNames(std::string_view list, std::string_view current, bool weakMatches) {
  list = trimOws(list);
  if (list == "*") return current != kNoDocument;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view tag = trimOws(list.substr(0, comma));
    if (weakMatches && tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == current) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string documentETag(const fs::path& folder, std::string_view name) {
  const auto identity = platform::fileIdentity(folder / fs::path(name));
  return identity ? "\"" + *identity + "\"" : std::string(kNoDocument);
}

bool ifMatchAllows(std::string_view ifMatch, std::string_view current) {
  return tagListNames(ifMatch, current, false);
}

bool ifNoneMatchHolds(std::string_view ifNoneMatch, std::string_view current) {
  return tagListNames(ifNoneMatch, current, true);
}

std::string readWithETag(const fs::path& folder, std::string_view name, const std::function<void()>& read) {
  // A file, once replaced, never comes back under the document's name, so an
  // unchanged identity before and after the read proves what was read.
  std::string after;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string before = documentETag(folder, name);
    read();
    after = documentETag(folder, name);
    if (after == before) break;
  }
  return after;
}

StoreResult storeDocument(const fs::path& folder, std::string_view name, std::string_view bytes,
                          std::optional<std::string_view> ifMatch, bool keepHistory, const HistoryClock& clock) {
  const fs::path target = folder / fs::path(name);
  StoreResult result;
  // Checked once before the bytes are written, so a stale window's large
  // write costs no disk, and again under the lock, where it counts.
  if (ifMatch && !ifMatchAllows(*ifMatch, documentETag(folder, name))) {
    result.outcome = StoreResult::Outcome::Refused;
    return result;
  }
  auto written = writeTemporary(folder, name, bytes);
  if (auto* error = std::get_if<std::string>(&written)) {
    result.error = std::move(*error);
    return result;
  }
  const fs::path temporary = std::get<fs::path>(written);

  std::lock_guard<std::mutex> lock(documentWriteLock());
  if (ifMatch && !ifMatchAllows(*ifMatch, documentETag(folder, name))) {
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
    result.outcome = StoreResult::Outcome::Refused;
    return result;
  }
  // A version that cannot be kept does not stop the save: the books matter
  // more than their history.
  const auto kept = keepHistory ? keepVersion(folder, name, clock) : std::nullopt;
  if (auto error = commitTemporary(temporary, target)) {
    if (kept) dropVersion(*kept);
    result.error = std::move(*error);
    return result;
  }
  result.etag = documentETag(folder, name);
  if (keepHistory) schedulePruning(folder, name, clock);
  result.outcome = StoreResult::Outcome::Stored;
  return result;
}

}  // namespace host
