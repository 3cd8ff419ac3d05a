#include "live_state.h"

#include "document_store.h"
#include "fault_injection.h"
#include "history_pruning.h"
#include "journal_format.h"
#include "json_patch.h"
#include "packing.h"
#include "platform/links.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <variant>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

using Base = JournalBase;

std::string failure(std::string_view operation, const fs::path& file, std::string_view reason) {
  std::error_code ignored;
  fs::path full = fs::absolute(file, ignored);
  if (full.empty()) full = file;
  return std::string(operation) + " " + platform::utf8(full) + ": " + std::string(reason);
}

std::string dumpDocument(const json& document) { return document.dump(); }

std::atomic<std::uint64_t> changeCount{0};
std::atomic<std::int64_t> lastChangeMs{0};

void countChange() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  lastChangeMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), std::memory_order_relaxed);
  changeCount.fetch_add(1, std::memory_order_relaxed);
}

FoldPolicy& policy() {
  static FoldPolicy value = [] {
    FoldPolicy p;
    const auto read = [](const char* name) -> std::optional<std::uint64_t> {
      const auto text = platform::getEnv(name);
      if (!text) return std::nullopt;
      std::string digits;
      for (auto c : *text) digits.push_back(static_cast<char>(c));
      return parseNumber(digits);
    };
    if (const auto idle = read("SAWMILL_FOLD_IDLE_MS")) p.idle = std::chrono::milliseconds(*idle);
    if (const auto entries = read("SAWMILL_FOLD_ENTRIES"); entries && *entries > 0) p.maxEntries = *entries;
    return p;
  }();
  return value;
}

// How many changes applied are remembered by their identity: a page asks
// again about a lost reply within moments, and a mill makes this many
// changes in days.
constexpr std::size_t kRememberedChanges = 1000;

// A change applied, by the identity the page gave it.
struct Applied {
  std::string change;
  std::string revision;         // the revision it made, without quotes
  std::uint64_t sequence = 0;   // its line in the journal; 0: remembered from before
};

struct LiveState {
  explicit LiveState(fs::path f) : folder(std::move(f)) {}
  fs::path statePath() const { return folder / fs::path(kStateFileName); }
  fs::path journalPath() const { return folder / fs::path(kJournalFileName); }

  std::mutex mutex;
  const fs::path folder;
  // Whether the fields below describe state.json as it is: its identity is
  // checked on every use, so a file replaced by hand is read again.
  bool known = false;
  std::string identity;  // "" while there is no state.json
  std::optional<std::string> error;
  // The journal that belongs to state.json, if there is one.
  bool journal = false;
  std::string generation;
  std::uint64_t baseSequence = 0;  // the change state.json holds
  std::uint64_t sequence = 0;      // the last change
  std::uint64_t journalLength = 0; // the bytes of whole lines; anything after is cut off
  // The document, once parsed; its length and hash as state.json holds it.
  bool parsed = false;
  json document;
  std::uint64_t stateSize = 0, stateHash = 0;
  std::optional<std::string> dumped;  // the document's text since the last change
  // The changes state.json does not hold yet, in order (sequence
  // baseSequence + 1 on): a background fold makes its own copy of the
  // document from state.json and them, without holding up new changes.
  std::vector<std::shared_ptr<const json>> unfolded;
  // The document packed for a page's read (raw DEFLATE), and the revision
  // it is of: made once per revision, and ahead of the page where it can be.
  std::string packedEtag;
  std::shared_ptr<const std::string> packed;
  // The changes applied lately, oldest first, as the journal remembers
  // them; and the identities a page was told were never applied, which
  // must then never be.
  std::deque<Applied> applied;
  std::unordered_map<std::string, std::string> appliedRevision;
  std::deque<std::string> givenUpOrder;
  std::unordered_set<std::string> givenUp;

  bool hasChanges() const { return journal && sequence > baseSequence; }
};

// A journal that holds no change yet (started by a whole save, to keep the
// changes remembered) names the same revision as state.json alone: its
// generation is that file's identity.
std::string etagOf(const LiveState& s) {
  if (s.journal && s.sequence > 0) return "\"" + s.generation + ".p" + std::to_string(s.sequence) + "\"";
  if (s.journal) return "\"" + s.generation + "\"";
  return s.identity.empty() ? std::string("\"0\"") : "\"" + s.identity + "\"";
}

void remember(LiveState& s, Applied applied) {
  if (s.appliedRevision.count(applied.change)) return;
  s.appliedRevision.emplace(applied.change, applied.revision);
  s.applied.push_back(std::move(applied));
  while (s.applied.size() > kRememberedChanges) {
    s.appliedRevision.erase(s.applied.front().change);
    s.applied.pop_front();
  }
}

void forgetApplied(LiveState& s) {
  s.applied.clear();
  s.appliedRevision.clear();
}

// The remembered lines that go after a new journal's header: every change
// remembered but those whose own lines follow (after `after`).
std::string rememberedLines(const LiveState& s, std::uint64_t after = UINT64_MAX) {
  std::string text;
  for (const auto& a : s.applied)
    if (a.sequence == 0 || a.sequence <= after) text += journalRememberedLine({a.change, a.revision});
  return text;
}

// Reads state.json; a missing file is an empty text (the document null).
std::optional<std::string> readStateBytes(const LiveState& s, std::string& bytes) {
  const std::error_code ec = platform::readWholeFile(s.statePath(), bytes);
  if (ec && !platform::isNotFound(ec)) return failure("read", s.statePath(), platform::errorText(ec));
  if (ec) bytes.clear();
  return std::nullopt;
}

std::optional<std::string> parseState(LiveState& s, std::string_view bytes) {
  s.stateSize = bytes.size();
  s.stateHash = contentHash(bytes);
  if (bytes.empty()) {
    s.document = nullptr;
  } else {
    auto parsed = parseJsonValue(bytes);
    if (!parsed) return failure("read", s.statePath(), "not a JSON document that can be changed");
    s.document = std::move(*parsed);
  }
  s.parsed = true;
  return std::nullopt;
}

std::optional<std::string> ensureParsed(LiveState& s) {
  if (s.parsed) return std::nullopt;
  std::string bytes;
  if (auto error = readStateBytes(s, bytes)) return error;
  return parseState(s, bytes);
}

// Reads state.json's journal: which change state.json holds, and the
// changes after it, replayed onto the document.
void load(LiveState& s, const std::string& identity) {
  s.known = true;
  s.identity = identity;
  s.error.reset();
  s.journal = false;
  s.generation.clear();
  s.baseSequence = s.sequence = s.journalLength = 0;
  s.parsed = false;
  s.document = nullptr;
  s.dumped.reset();
  s.unfolded.clear();
  forgetApplied(s);

  std::string text;
  const std::error_code ec = platform::readWholeFile(s.journalPath(), text);
  if (ec && !platform::isNotFound(ec)) {
    s.error = failure("read", s.journalPath(), platform::errorText(ec));
    return;
  }
  if (ec || text.empty()) return;  // state.json alone
  std::string stateBytes;
  if (auto error = readStateBytes(s, stateBytes)) {
    s.error = std::move(error);
    return;
  }
  const std::uint64_t size = stateBytes.size(), hash = contentHash(stateBytes);

  const auto unreadable = [&](std::string reason) { s.error = failure("read", s.journalPath(), reason); };
  const JournalRead journal = readJournal(text, size, hash);
  if (journal.damage) return unreadable(*journal.damage);
  // Remembered even from a journal that a whole save passed over: those
  // changes were applied, and must not be applied again.
  for (const auto& remembered : journal.remembered)
    remember(s, {remembered.change, remembered.revision, remembered.sequence});
  if (!journal.belongs) return;

  s.journal = true;
  s.generation = journal.generation;
  s.baseSequence = journal.baseSequence;
  s.sequence = journal.sequence;
  s.journalLength = journal.length;
  if (!s.hasChanges()) return;
  if (auto error = parseState(s, stateBytes)) {
    s.error = std::move(error);
    return;
  }
  for (const auto& entry : journal.entries) {
    if (entry.sequence <= journal.baseSequence) continue;
    auto patch = parseJsonValue(entry.patch);
    PatchUndo undo;
    if (!patch || !isJsonPatch(*patch) || applyJsonPatch(s.document, *patch, undo))
      return unreadable("entry " + std::to_string(entry.sequence) + " does not apply");
    s.unfolded.push_back(std::make_shared<const json>(std::move(*patch)));
  }
}

void scheduleFold(LiveState& s);

void refresh(LiveState& s) {
  const std::string identity = platform::fileIdentity(s.statePath()).value_or("");
  if (s.known && identity == s.identity) return;
  load(s, identity);
  // Changes replayed at start are folded like any others.
  if (s.hasChanges()) scheduleFold(s);
}

std::string randomGeneration() {
  std::random_device random;
  return "n" + hex16((static_cast<std::uint64_t>(random()) << 32) ^ random());
}

// The background thread that folds each served folder's journal into its
// state.json when it is due, and parses the books ahead of the first
// change: one thread serves every folder.
class FoldThread {
 public:
  ~FoldThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Parses state.json ahead of the first change, off its way: with years
  // of books the parse is the slowest step a change would otherwise wait on.
  void warm(LiveState* state) {
    std::lock_guard<std::mutex> lock(mutex_);
    warming_.insert(state);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  void changed(LiveState* state, std::uint64_t waiting) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    due_[state] = waiting >= policy().maxEntries ? now : now + policy().idle;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<LiveState*, std::chrono::steady_clock::time_point> due_;
  std::set<LiveState*> warming_;
  bool stopping_ = false;
  std::thread thread_;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<LiveState>> states;
  // Declared last: its thread stops before the states go.
  FoldThread foldThread;
};

Registry& registry() {
  // Made after the write lock and the pruning, so it ends (and its last
  // fold runs) before them.
  documentWriteLock();
  static Registry instance;
  return instance;
}

LiveState& stateFor(const fs::path& folder) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto& slot = r.states[platform::utf8(folder)];
  if (!slot) slot = std::make_unique<LiveState>(folder);
  return *slot;
}

// What names pictures for the pruning of the history: the changes not yet
// folded live in the journal, which may name pictures that no whole
// document names yet.
CurrentTexts picturesNamedBy(const fs::path& folder) {
  return [folder] { return stateTextsNamingPictures(folder); };
}

void scheduleFold(LiveState& s) { registry().foldThread.changed(&s, s.sequence - s.baseSequence); }

// A fold in three steps. What it folds is noted under the state's lock:
// the change it goes up to, and the changes since state.json. The document's
// text is made and written without the lock, from state.json and those
// changes (the background's own copy, so the one in memory is not read
// while new changes go on); with years of books that is the slow part.
// Changes made meanwhile stay in the journal after the point the new
// state.json holds and are carried over into the new journal.
struct FoldPoint {
  std::string bytes;
  Base folded;
  std::string generation;
  std::string identity;
  std::uint64_t journalLength = 0;  // where the changes after the point start
  Base start;                       // the state.json the changes go on from
  std::vector<std::shared_ptr<const json>> changes;
};

std::optional<FoldPoint> foldPoint(LiveState& s) {
  if (s.error || !s.hasChanges()) return std::nullopt;
  FoldPoint point;
  point.folded.sequence = s.sequence;
  point.generation = s.generation;
  point.identity = s.identity;
  point.journalLength = s.journalLength;
  point.start = {s.baseSequence, s.stateSize, s.stateHash};
  point.changes = s.unfolded;
  return point;
}

void setText(FoldPoint& point, std::string bytes) {
  point.folded.size = bytes.size();
  point.folded.hash = contentHash(bytes);
  point.bytes = std::move(bytes);
}

// The document at the fold's point, made from state.json and the changes
// after it. Replaced: state.json is no longer the one the changes go on
// from (a whole save came meanwhile), so there is nothing to fold.
enum class Made { Text, Replaced, Failed };

Made documentAtPoint(const LiveState& s, FoldPoint& point, std::string& error) {
  std::string bytes;
  if (auto failed = readStateBytes(s, bytes)) {
    error = std::move(*failed);
    return Made::Failed;
  }
  if (!point.start.names(bytes.size(), contentHash(bytes))) return Made::Replaced;
  json document = nullptr;
  if (!bytes.empty()) {
    auto parsed = parseJsonValue(bytes);
    if (!parsed) {
      error = failure("read", s.statePath(), "not a JSON document that can be changed");
      return Made::Failed;
    }
    document = std::move(*parsed);
  }
  for (const auto& change : point.changes) {
    PatchUndo undo;
    if (applyJsonPatch(document, *change, undo)) {
      error = failure("fold", s.journalPath(), "a change does not apply");
      return Made::Failed;
    }
  }
  setText(point, dumpDocument(document));
  return Made::Text;
}

// With the lock held again: puts the written text in place as state.json,
// unless a whole save or another fold came first (the text is then stale
// and goes, and the journal still holds every change).
std::optional<std::string> commitFold(LiveState& s, FoldPoint& point, const fs::path& temporary,
                                      const HistoryClock& clock) {
  const auto drop = [&] {
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
  };
  if (s.error || !s.journal || s.generation != point.generation || s.identity != point.identity ||
      s.baseSequence >= point.folded.sequence || s.sequence < point.folded.sequence ||
      s.journalLength < point.journalLength) {
    drop();
    return std::nullopt;
  }
  // The changes made while the text was written, as their journal lines.
  std::string later;
  if (s.journalLength > point.journalLength) {
    std::string text;
    if (const auto ec = platform::readWholeFile(s.journalPath(), text); ec || text.size() < s.journalLength) {
      drop();
      return failure("read", s.journalPath(), ec ? platform::errorText(ec) : "shorter than written");
    }
    later = text.substr(point.journalLength, s.journalLength - point.journalLength);
  }
  // The journal says first that the new state.json stands for the change
  // at the point: after a crash anywhere below, it still leads on from
  // either file, and the changes after the point replay onto both.
  const std::string marker = journalFoldLine(point.folded);
  if (const auto ec = platform::writeAtDurably(s.journalPath(), s.journalLength, marker)) {
    drop();
    return failure("write", s.journalPath(), platform::errorText(ec));
  }
  s.journalLength += marker.size();
  if (faultOn(Fault::JournalCutEarly)) {
    std::string_view step;
    (void)replaceWholeFile(s.journalPath(), journalHeaderLine({s.generation, point.folded}) + later,
                           platform::FileKind::Document, step);
  }
  {
    std::lock_guard<std::mutex> lock(documentWriteLock());
    const auto kept = keepVersion(s.folder, kStateFileName, clock);
    if (auto error = commitTemporary(temporary, s.statePath())) {
      if (kept) dropVersion(*kept);
      return error;
    }
  }
  s.identity = platform::fileIdentity(s.statePath()).value_or("");
  s.stateSize = point.folded.size;
  s.stateHash = point.folded.hash;
  const auto held = std::min<std::uint64_t>(point.folded.sequence - s.baseSequence, s.unfolded.size());
  s.unfolded.erase(s.unfolded.begin(), s.unfolded.begin() + static_cast<std::ptrdiff_t>(held));
  s.baseSequence = point.folded.sequence;
  if (s.sequence == point.folded.sequence) s.dumped = std::move(point.bytes);
  // A fresh journal: the header and the changes after the point. Should it
  // fail, the old one, with its marker, still leads on from the new
  // state.json.
  const std::string text =
      journalHeaderLine({s.generation, point.folded}) + rememberedLines(s, point.folded.sequence) + later;
  std::string_view step;
  if (!replaceWholeFile(s.journalPath(), text, platform::FileKind::Document, step)) s.journalLength = text.size();
  schedulePruning(s.folder, kStateFileName, clock, picturesNamedBy(s.folder));
  return std::nullopt;
}

// The whole fold with the lock held throughout (a whole save, serving stops).
std::optional<std::string> foldLocked(LiveState& s, const HistoryClock& clock) {
  auto point = foldPoint(s);
  if (!point) return std::nullopt;
  setText(*point, s.dumped ? *s.dumped : dumpDocument(s.document));
  auto written = writeTemporary(s.folder, kStateFileName, point->bytes);
  if (auto* error = std::get_if<std::string>(&written)) return std::move(*error);
  return commitFold(s, *point, std::get<fs::path>(written), clock);
}

std::optional<std::string> foldAside(LiveState& s, const HistoryClock& clock, const std::function<void()>& whileWriting) {
  std::optional<FoldPoint> point;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh(s);
    point = foldPoint(s);
  }
  if (!point) return std::nullopt;
  std::string error;
  switch (documentAtPoint(s, *point, error)) {
    case Made::Text: break;
    case Made::Replaced: return std::nullopt;
    case Made::Failed: return error;
  }
  auto written = writeTemporary(s.folder, kStateFileName, point->bytes);
  if (whileWriting) whileWriting();
  if (auto* failed = std::get_if<std::string>(&written)) return std::move(*failed);
  std::lock_guard<std::mutex> lock(s.mutex);
  return commitFold(s, *point, std::get<fs::path>(written), clock);
}

// The document parsed without holding the state's lock, so changes and
// reads go on meanwhile; it is taken only if state.json is still the file
// read and nothing parsed it first. Any fault is left for the change that
// parses it itself to meet and report.
// The packed form is made the same way, while no change waits on it.
void warmUp(LiveState& s) {
  std::string identity, etag;
  bool parse = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh(s);
    if (s.error || s.hasChanges()) return;
    parse = !s.parsed;
    if (!parse && s.packedEtag == etagOf(s)) return;
    identity = s.identity;
    etag = etagOf(s);
  }
  std::string bytes;
  if (identity.empty() || platform::readWholeFile(s.statePath(), bytes)) return;
  if (platform::fileIdentity(s.statePath()).value_or("") != identity) return;
  // Packed first: the page's read waits on it, its first change later.
  auto packed = std::make_shared<const std::string>(deflateRaw(bytes));
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh(s);
    if (s.error || s.identity != identity || etagOf(s) != etag) return;
    s.packedEtag = etag;
    s.packed = std::move(packed);
  }
  if (!parse) return;
  auto parsed = parseJsonValue(bytes);
  if (!parsed) return;
  const std::uint64_t hash = contentHash(bytes);
  std::lock_guard<std::mutex> lock(s.mutex);
  refresh(s);
  if (s.parsed || s.error || s.identity != identity) return;
  s.document = std::move(*parsed);
  s.stateSize = bytes.size();
  s.stateHash = hash;
  s.parsed = true;
}

void FoldThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!warming_.empty()) {
      LiveState* state = *warming_.begin();
      warming_.erase(warming_.begin());
      lock.unlock();
      try {
        warmUp(*state);
      } catch (...) {
        // Left for the first change to parse.
      }
      lock.lock();
      continue;
    }
    if (due_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = due_.begin();
    for (auto it = due_.begin(); it != due_.end(); ++it)
      if (it->second < next->second) next = it;
    if (next->second > std::chrono::steady_clock::now()) {
      wake_.wait_until(lock, next->second);
      continue;
    }
    LiveState* state = next->first;
    due_.erase(next);
    lock.unlock();
    bool failed = false;
    try {
      failed = foldAside(*state, HistoryClock::system(), {}).has_value();
    } catch (...) {
      failed = true;
    }
    // The books just written are the ones the next window reads: packed
    // now, that read answers at once instead of packing them first.
    if (!failed) {
      try {
        warmUp(*state);
      } catch (...) {
        // The read packs them itself.
      }
    }
    lock.lock();
    // A fold that failed (a full disk, a file held open) is tried again
    // later; the journal keeps every change meanwhile.
    if (failed && !due_.count(state)) due_[state] = std::chrono::steady_clock::now() + policy().idle;
  }
}

}  // namespace

void setFoldPolicy(const FoldPolicy& value) { policy() = value; }

StateRead readState(const fs::path& folder, std::optional<std::string_view> ifNoneMatch, bool packed) {
  LiveState& s = stateFor(folder);
  std::unique_lock<std::mutex> lock(s.mutex);
  refresh(s);
  StateRead result;
  if (s.error) {
    result.error = *s.error;
    return result;
  }
  result.etag = etagOf(s);
  if (ifNoneMatch && ifNoneMatchHolds(*ifNoneMatch, result.etag)) {
    result.outcome = StateRead::Outcome::NotModified;
    return result;
  }
  result.outcome = StateRead::Outcome::Read;
  if (packed && s.packed && s.packedEtag == result.etag) {
    result.bytes = *s.packed;
    return result;
  }
  if (s.hasChanges()) {
    if (!s.dumped) s.dumped = dumpDocument(s.document);
    result.bytes = *s.dumped;
  } else if (auto error = readDocument(folder, kStateFileName, "null", result.bytes)) {
    result.outcome = StateRead::Outcome::Failed;
    result.error = std::move(*error);
    return result;
  }
  // A window that reads the books is about to change them.
  if (!s.parsed) registry().foldThread.warm(&s);
  if (!packed) return result;
  // Packed without the lock; kept for the next read of this revision.
  lock.unlock();
  auto bytes = std::make_shared<const std::string>(deflateRaw(result.bytes));
  result.bytes = *bytes;
  lock.lock();
  if (etagOf(s) == result.etag) {
    s.packedEtag = result.etag;
    s.packed = std::move(bytes);
  }
  return result;
}

void prepareState(const fs::path& folder) { registry().foldThread.warm(&stateFor(folder)); }

namespace {

// A change sent again: the answer it had, or that it was given up.
bool answeredBefore(LiveState& s, std::string_view change, std::string& etag, bool& givenUp) {
  givenUp = false;
  if (change.empty()) return false;
  const std::string id(change);
  if (const auto found = s.appliedRevision.find(id); found != s.appliedRevision.end()) {
    etag = "\"" + found->second + "\"";
    return true;
  }
  givenUp = s.givenUp.count(id) > 0;
  return givenUp;
}

}  // namespace

PatchResult applyStatePatch(const fs::path& folder, const json& patch, std::string_view ifMatch,
                            std::string_view change) {
  LiveState& s = stateFor(folder);
  std::lock_guard<std::mutex> lock(s.mutex);
  refresh(s);
  PatchResult result;
  if (s.error) {
    result.error = *s.error;
    return result;
  }
  // Before the revision is judged: the change itself moved it on.
  bool givenUp = false;
  if (answeredBefore(s, change, result.etag, givenUp)) {
    result.outcome = givenUp ? PatchResult::Outcome::GivenUp : PatchResult::Outcome::Applied;
    result.repeated = !givenUp;
    return result;
  }
  if (!ifMatchAllows(ifMatch, etagOf(s))) {
    result.outcome = PatchResult::Outcome::Stale;
    return result;
  }
  if (ensureParsed(s)) {
    result.outcome = PatchResult::Outcome::DoesNotApply;
    return result;
  }
  // An empty patch changes nothing, so the revision stays.
  if (patch.empty()) {
    result.outcome = PatchResult::Outcome::Applied;
    result.etag = etagOf(s);
    return result;
  }
  PatchUndo undo;
  if (applyJsonPatch(s.document, patch, undo)) {
    result.outcome = PatchResult::Outcome::DoesNotApply;
    return result;
  }
  const std::uint64_t next = s.sequence + 1;
  const std::string entry = journalEntryLine(next, patch.dump(), change);
  std::error_code ec;
  std::string_view step = "write";
  std::uint64_t length = 0;
  std::string generation = s.generation;
  if (s.journal) {
    ec = platform::writeAtDurably(s.journalPath(), s.journalLength, entry);
    length = s.journalLength + entry.size();
  } else {
    // The first change on this state.json starts its journal, made whole
    // aside and renamed into place (a journal of another state.json goes).
    generation = s.identity.empty() ? randomGeneration() : s.identity;
    const std::string text =
        journalHeaderLine({generation, {s.sequence, s.stateSize, s.stateHash}}) + rememberedLines(s) + entry;
    ec = replaceWholeFile(s.journalPath(), text, platform::FileKind::Document, step);
    length = text.size();
  }
  if (ec) {
    undo.rollback(s.document);
    result.error = failure(step, s.journalPath(), platform::errorText(ec));
    return result;
  }
  s.journal = true;
  s.generation = std::move(generation);
  s.sequence = next;
  s.journalLength = length;
  s.dumped.reset();
  s.unfolded.push_back(std::make_shared<const json>(patch));
  if (!change.empty()) remember(s, {std::string(change), s.generation + ".p" + std::to_string(next), next});
  scheduleFold(s);
  countChange();
  result.outcome = PatchResult::Outcome::Applied;
  result.etag = etagOf(s);
  return result;
}

StoreResult storeState(const fs::path& folder, std::string_view bytes, std::optional<std::string_view> ifMatch,
                       const HistoryClock& clock, std::string_view change) {
  LiveState& s = stateFor(folder);
  StoreResult result;
  const auto repeated = [&] {
    bool givenUp = false;
    if (!answeredBefore(s, change, result.etag, givenUp)) return false;
    result.outcome = givenUp ? StoreResult::Outcome::Refused : StoreResult::Outcome::Stored;
    result.repeated = !givenUp;
    return true;
  };
  const auto stale = [&] {
    refresh(s);
    return ifMatch && !ifMatchAllows(*ifMatch, s.error ? "" : etagOf(s));
  };
  // Checked once before the bytes are written, so a stale window's large
  // write costs no disk, and again under the lock, where it counts.
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (repeated()) return result;
    if (stale()) {
      result.outcome = StoreResult::Outcome::Refused;
      return result;
    }
  }
  auto written = writeTemporary(folder, kStateFileName, bytes);
  if (auto* error = std::get_if<std::string>(&written)) {
    result.error = std::move(*error);
    return result;
  }
  const fs::path temporary = std::get<fs::path>(written);
  const auto drop = [&] {
    std::error_code ignored;
    platform::removeFile(temporary, ignored);
  };
  std::lock_guard<std::mutex> lock(s.mutex);
  if (repeated()) {
    drop();
    return result;
  }
  if (stale()) {
    drop();
    result.outcome = StoreResult::Outcome::Refused;
    return result;
  }
  // Changes not yet folded are part of the document being replaced: folded
  // first, they are kept as a version like any replaced document.
  if (auto error = foldLocked(s, clock)) {
    drop();
    result.error = std::move(*error);
    return result;
  }
  {
    std::lock_guard<std::mutex> writeLock(documentWriteLock());
    // A version that cannot be kept does not stop the save: the books
    // matter more than their history.
    const auto kept = keepVersion(folder, kStateFileName, clock);
    if (auto error = commitTemporary(temporary, s.statePath())) {
      if (kept) dropVersion(*kept);
      result.error = std::move(*error);
      return result;
    }
  }
  // The journal went on from the replaced file. A new one takes its place
  // where changes are remembered (this save's among them), holding only
  // them; otherwise it goes. Should either fail, the old journal no longer
  // matches state.json and is passed over, its changes still remembered.
  const std::string identity = platform::fileIdentity(s.statePath()).value_or("");
  bool kept = false;
  if (!identity.empty() && (!change.empty() || !s.applied.empty())) {
    std::string text = journalHeaderLine({identity, {0, bytes.size(), contentHash(bytes)}}) + rememberedLines(s);
    if (!change.empty() && !s.appliedRevision.count(std::string(change)))
      text += journalRememberedLine({std::string(change), identity});
    std::string_view step;
    kept = !replaceWholeFile(s.journalPath(), text, platform::FileKind::Document, step);
  }
  if (!kept) {
    std::error_code ignored;
    platform::removeFile(s.journalPath(), ignored);
  }
  s.known = false;
  refresh(s);
  result.etag = etagOf(s);
  schedulePruning(folder, kStateFileName, clock, picturesNamedBy(folder));
  countChange();
  result.outcome = StoreResult::Outcome::Stored;
  return result;
}

std::optional<std::string> appliedChange(const fs::path& folder, std::string_view change) {
  LiveState& s = stateFor(folder);
  std::lock_guard<std::mutex> lock(s.mutex);
  refresh(s);
  const std::string id(change);
  if (const auto found = s.appliedRevision.find(id); found != s.appliedRevision.end())
    return "\"" + found->second + "\"";
  // The page now tells the owner it was not saved: should the change still
  // arrive (a request under way), it must not be applied after all.
  if (s.givenUp.insert(id).second) {
    s.givenUpOrder.push_back(id);
    if (s.givenUpOrder.size() > kRememberedChanges) {
      s.givenUp.erase(s.givenUpOrder.front());
      s.givenUpOrder.pop_front();
    }
  }
  return std::nullopt;
}

std::optional<std::string> foldState(const fs::path& folder, const HistoryClock& clock,
                                     const std::function<void()>& whileWriting) {
  return foldAside(stateFor(folder), clock, whileWriting);
}

void foldAllStates() {
  std::vector<LiveState*> all;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [name, state] : r.states) all.push_back(state.get());
  }
  for (LiveState* s : all) {
    std::lock_guard<std::mutex> lock(s->mutex);
    (void)foldLocked(*s, HistoryClock::system());
  }
}

std::optional<std::string> stateTextsNamingPictures(const fs::path& folder) {
  LiveState& s = stateFor(folder);
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string state, journal;
  // A file that is there but cannot be read may name any picture.
  for (auto [file, bytes] : {std::pair{s.statePath(), &state}, std::pair{s.journalPath(), &journal}}) {
    const auto ec = platform::readWholeFile(file, *bytes);
    if (ec && !platform::isNotFound(ec)) return std::nullopt;
  }
  return state + "\n" + journal;
}

StateSnapshot snapshotState(const fs::path& folder) {
  LiveState& s = stateFor(folder);
  StateSnapshot snapshot;
  // A whole save between the two steps sends the copy round again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::optional<FoldPoint> point;
    std::string identity;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      refresh(s);
      if (s.error) {
        snapshot.error = *s.error;
        return snapshot;
      }
      snapshot.etag = etagOf(s);
      // The text the last read made is that revision's already: a copy.
      if (s.hasChanges() && s.dumped) {
        snapshot.bytes = *s.dumped;
        return snapshot;
      }
      point = foldPoint(s);
      identity = s.identity;
    }
    if (point) {
      std::string error;
      switch (documentAtPoint(s, *point, error)) {
        case Made::Text:
          snapshot.bytes = std::move(point->bytes);
          return snapshot;
        case Made::Replaced:
          continue;
        case Made::Failed:
          snapshot.error = std::move(error);
          return snapshot;
      }
    }
    if (identity.empty()) return snapshot;
    std::string bytes;
    if (auto error = readStateBytes(s, bytes)) {
      snapshot.error = std::move(error);
      return snapshot;
    }
    if (platform::fileIdentity(s.statePath()).value_or("") != identity) continue;
    snapshot.bytes = std::move(bytes);
    return snapshot;
  }
  snapshot.error = failure("read", s.statePath(), "the books kept changing while they were copied");
  return snapshot;
}

BooksChanges booksChanges() {
  return {changeCount.load(std::memory_order_relaxed), lastChangeMs.load(std::memory_order_relaxed)};
}

}  // namespace host
