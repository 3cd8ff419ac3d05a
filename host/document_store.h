#pragma once
// The documents' files: read whole, replaced whole and atomically.

#include "platform/platform.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace host {

// Reads folder/name whole into `bytes`, or gives `fallback` when there is
// no such file or it is empty. A file that is there but cannot be read (a
// sharing violation, no permission, a folder in its place) is a failure:
// its text names the operation, the document's full path and the reason.
std::optional<std::string> readDocument(const std::filesystem::path& folder, std::string_view name,
                                        std::string_view fallback, std::string& bytes);

// Replaces folder/name with the bytes so that readers, a crash or a power
// cut only ever see the old or the new document whole: the bytes go to a
// fresh temporary file beside it, are flushed to disk, and the file is
// renamed over the document. Overlapping calls each use a file of their own.
// Returns nothing on success, else a text naming the operation, the
// document's full path and the system's reason. A failed call leaves the old
// document and no temporary file.
std::optional<std::string> replaceDocument(const std::filesystem::path& folder,
                                           std::string_view name, std::string_view bytes);

// Replaces `target` with the bytes the same way, for any file: a fresh
// temporary file beside it, flushed, renamed over it. On failure
// `failedStep` names the step ("create", "write", "flush", "close",
// "replace") and no temporary file is left.
std::error_code replaceWholeFile(const std::filesystem::path& target, std::string_view bytes,
                                 platform::FileKind kind, std::string_view& failedStep);

// The two halves of replaceDocument, for callers that decide between them
// whether the replacement goes ahead: the bytes written and flushed to a
// fresh temporary file beside folder/name (its path, or the failure's text),
// then that file renamed over `target` (removed again if that fails).
std::variant<std::filesystem::path, std::string> writeTemporary(const std::filesystem::path& folder,
                                                                std::string_view name,
                                                                std::string_view bytes);
std::optional<std::string> commitTemporary(const std::filesystem::path& temporary,
                                           const std::filesystem::path& target);

// A fresh temporary name beside `target` (its name, the temporary infix
// and a random ending): what removeStrayTemporaries clears for that name.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);

// Removes temporary files that a crash left behind for the named documents.
void removeStrayTemporaries(const std::filesystem::path& folder,
                            std::span<const std::string_view> names);

// The lock that orders every replacement of a document in this process:
// a save keeps its earlier version and renames the new file into place
// within one holding of it, and the pruning of the history takes it to
// read the versions, so no save keeps or drops one while it decides.
std::mutex& documentWriteLock();

}  // namespace host
