#pragma once
// The state document as the host holds it: state.json, the last whole
// document written, and beside it the journal "state.journal" of the
// changes made since. A change is one line appended to the journal and
// flushed, so its cost follows the change, not the books; the document
// itself is kept in memory. The journal is folded into state.json in the
// background (after a few quiet seconds, after a few hundred changes, and
// when serving stops), through the same replace as a whole save, keeping
// the replaced file as an earlier version. The background fold makes the
// document's text on its own copy (state.json and the changes since) and
// writes it without holding up the changes that go on meanwhile.
//
// The journal's first line names the state.json it goes on from (its
// length and a hash of its bytes), so a journal never replays onto a
// state.json it does not belong to: after a whole save replaced state.json
// and a crash came before the journal was removed, the journal no longer
// matches and is passed over. A fold first appends a marker naming the new
// state.json and the change it holds, then renames it into place, then
// starts a new journal; a crash between those steps still finds its way.
//
// Revisions: while state.json has no journal, its revision is the file's
// identity, as for every document. The journal takes that identity as its
// generation, and each change counts one up: `"<generation>.p<n>"`. A fold
// changes no revision; a whole save starts over from the new file.

#include "history.h"
#include "revisions.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::string_view kStateFileName = "state.json";
inline constexpr std::string_view kJournalFileName = "state.journal";

// When the background folds: after `idle` without changes, or once
// `maxEntries` changes wait. The program reads SAWMILL_FOLD_IDLE_MS and
// SAWMILL_FOLD_ENTRIES where they are set (tests shorten both).
struct FoldPolicy {
  std::chrono::milliseconds idle{3000};
  std::size_t maxEntries = 200;
};
void setFoldPolicy(const FoldPolicy& policy);

struct StateRead {
  enum class Outcome { Read, NotModified, Failed };
  Outcome outcome = Outcome::Failed;
  std::string etag;
  std::string bytes;  // Read: the current document
  std::string error;  // Failed: the operation, the full path and the reason
};

// The current document (state.json with the journal's changes), or
// NotModified when `ifNoneMatch` names its revision. A state.json or a
// journal that does not read is a failure, never an empty document; only a
// last journal entry cut short by a crash (never acknowledged) is dropped.
// `packed`: the document as raw DEFLATE (a page's start-up read), made once
// per revision.
StateRead readState(const std::filesystem::path& folder, std::optional<std::string_view> ifNoneMatch,
                    bool packed = false);

// Reads, parses and packs the books in the background, ahead of the page's
// first read and first change (the program calls it as it starts serving).
void prepareState(const std::filesystem::path& folder);

struct PatchResult {
  // GivenUp: the page was told that the change with this identity was not
  // applied, so it is not applied now either.
  enum class Outcome { Applied, Stale, DoesNotApply, GivenUp, Failed };
  Outcome outcome = Outcome::Failed;
  std::string etag;       // Applied: the new revision
  bool repeated = false;  // Applied earlier: the revision it made then
  std::string error;      // Failed: the reason
};

// Applies a patch that passed isJsonPatch to the current document while
// `ifMatch` names its revision, and makes it durable in the journal before
// returning. Nothing changes unless it is Applied. A change with an
// identity (`change`, isChangeId) that was applied already is answered with
// the revision it made then, whatever `ifMatch` says, and not applied again.
PatchResult applyStatePatch(const std::filesystem::path& folder, const nlohmann::ordered_json& patch,
                            std::string_view ifMatch, std::string_view change = {});

// A whole-document save of the state, as storeDocument does for other
// documents: the journal's changes and the document they made are replaced
// with it in one step, and the document replaced is kept as a version.
// A whole save with an identity counts once, as a change does.
StoreResult storeState(const std::filesystem::path& folder, std::string_view bytes,
                       std::optional<std::string_view> ifMatch, const HistoryClock& clock = HistoryClock::system(),
                       std::string_view change = {});

// Whether the change with this identity was applied (a patch or a whole
// save): the revision it made, or nullopt. A change not applied by the
// time it is asked about never will be: the page tells the owner so.
std::optional<std::string> appliedChange(const std::filesystem::path& folder, std::string_view change);

// Folds the journal of this folder into state.json now, as the background
// does: changes may go on while the document's text is written (tests make
// them in `whileWriting`, run after the write and before the commit).
// Returns the failure's text, if any; nothing to fold is no failure.
std::optional<std::string> foldState(const std::filesystem::path& folder,
                                     const HistoryClock& clock = HistoryClock::system(),
                                     const std::function<void()>& whileWriting = {});

// Folds every journal with changes waiting (serving stops).
void foldAllStates();

// The texts that may name pictures the current document or a change not
// yet folded uses: state.json and the journal, read as one; nullopt when
// one of them is there but cannot be read.
std::optional<std::string> stateTextsNamingPictures(const std::filesystem::path& folder);

// A copy of the books as they stood at one revision, taken without holding
// up changes: the lock is held only to note the revision and what makes it
// (state.json's identity, or the changes since), and the text is made
// aside from state.json and those changes. Backups are written from it.
struct StateSnapshot {
  std::string etag;
  std::string bytes;                 // "" while there are no books
  std::optional<std::string> error;  // the books cannot be read
};
StateSnapshot snapshotState(const std::filesystem::path& folder);

// How many changes and whole saves of the books this process has made, and
// when the last was (milliseconds since 1970 UTC): what the backup schedule
// watches for new work and a quiet moment. Counting costs a change two
// atomic stores, so it never waits for a reader.
struct BooksChanges {
  std::uint64_t count = 0;
  std::int64_t lastMs = 0;
};
BooksChanges booksChanges();

}  // namespace host
