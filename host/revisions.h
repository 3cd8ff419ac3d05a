#pragma once
// Revisions of the stored documents, so that a window holding an older copy
// cannot overwrite a newer one unseen. A document's revision is its file's
// identity (the file, its last write time, its size); every accepted write
// makes a new file, so every write makes a new revision. It goes out as a
// strong ETag; a write carrying If-Match stores only while the revision it
// names is still current.

#include "history.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The ETag of the document file as it is now: a quoted text, `"0"` when
// there is no file.
std::string documentETag(const std::filesystem::path& folder, std::string_view name);

// Whether an If-Match field value lets a write go ahead when the document's
// ETag is `current`: "*" while a document exists, or a list holding
// `current` itself (strong comparison: a weak tag never matches).
bool ifMatchAllows(std::string_view ifMatch, std::string_view current);

// Whether an If-None-Match field value names the document's ETag `current`
// (weak comparison), or is "*" while a document exists: the reader's copy is
// current and need not be sent again.
bool ifNoneMatchHolds(std::string_view ifNoneMatch, std::string_view current);

// Runs `read` (a read of the document) and returns the ETag of the bytes it
// read: the read is retried while the document is replaced under it.
std::string readWithETag(const std::filesystem::path& folder, std::string_view name,
                         const std::function<void()>& read);

struct StoreResult {
  enum class Outcome { Stored, Refused, Failed };
  Outcome outcome = Outcome::Failed;
  std::string etag;       // Stored: the new document's
  bool repeated = false;  // stored earlier, by the same change sent before
  std::string error;      // Failed: the operation, the full path and the reason
};

// Replaces folder/name with the bytes, as replaceDocument does, unless
// `ifMatch` is given and no longer allows it (Refused: nothing changes).
// With `keepHistory` the document being replaced is kept as an earlier
// version, and the history is pruned afterwards on the pruning thread. The check, the keeping and the rename are
// one step for every other write of the same process; writing the bytes is
// not, so large writes still overlap.
StoreResult storeDocument(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                          std::optional<std::string_view> ifMatch, bool keepHistory,
                          const HistoryClock& clock = HistoryClock::system());

}  // namespace host
