#pragma once
// The text of the state document's journal, line by line: pure functions,
// no files. The journal is
//
//   sawmill-journal 1 <generation> <sequence> <size> <hash>   (the header)
//   C <change> <revision>                                      (a change remembered)
//   <sequence>[:<change>] <hash> <patch text>                  (a change)
//   F <sequence> <size> <hash>                                 (a fold)
//
// each line ending in "\n". <change> is the identity the page gave the
// change (kChangeIdLimit letters, digits, "-" or "_" at most); a change
// line from before identities has none, and its hash covers the patch text
// alone, otherwise "<change> <patch text>". The remembered lines follow the
// header: changes already folded into state.json (or whole saves) whose
// identity is kept, with the revision they made, so that the same change
// sent again is answered and never applied twice, across a restart and a
// fold. The header names the state.json the journal
// goes on from (the change it holds, its length and the hash of its
// bytes); a fold line says that state.json may from then on be the
// document after change <sequence>, with that length and hash. A change's
// hash covers its patch text, so a line that a power cut left with wrong
// bytes inside is never taken for a change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// FNV-1a, 64 bits: enough to tell whether state.json is the file a journal
// goes on from (a file replaced by hand, a whole save), and whether a line
// holds the bytes written, at a fraction of a cryptographic hash's cost on
// ten years of books.
std::uint64_t contentHash(std::string_view bytes);

// Sixteen lowercase hex digits, as hashes and sequences are written in the
// journal (and the nonce of a new journal generation).
std::string hex16(std::uint64_t value);

// Which state.json a journal, or a fold in it, goes on from.
struct JournalBase {
  std::uint64_t sequence = 0;  // the change that state.json holds
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool names(std::uint64_t stateSize, std::uint64_t stateHash) const {
    return size == stateSize && hash == stateHash;
  }
  bool operator==(const JournalBase&) const = default;
};

struct JournalHeader {
  std::string generation;
  JournalBase base;
};

struct JournalEntry {
  std::uint64_t sequence = 0;
  std::string_view patch;   // the patch's JSON text, a view into the line
  std::string_view change;  // the change's identity; empty on a line without one
};

// A change applied earlier, by its identity, and the revision it made
// (without the quotes of an ETag).
struct RememberedChange {
  std::string change;
  std::string revision;
};

inline constexpr std::size_t kChangeIdLimit = 64;

// Whether a change's identity, as the page sends it, can be kept.
bool isChangeId(std::string_view id);

// The lines, each with its "\n".
std::string journalHeaderLine(const JournalHeader& header);
std::string journalEntryLine(std::uint64_t sequence, std::string_view patchText, std::string_view change = {});
std::string journalRememberedLine(const RememberedChange& remembered);
std::string journalFoldLine(const JournalBase& folded);

// Each reads one line without its "\n"; nullopt for a line that is not
// exactly one of its kind (an entry whose hash does not match its text is
// none).
std::optional<JournalHeader> readJournalHeader(std::string_view line);
std::optional<JournalEntry> readJournalEntry(std::string_view line);
std::optional<JournalBase> readJournalFold(std::string_view line);
std::optional<RememberedChange> readJournalRemembered(std::string_view line);

// A whole journal read against the state.json it lies beside (its length
// and hash). Only its last entry may be cut short (a crash before it was
// acknowledged): that one is left out. Any other line that does not read is
// damage, and so is a first line that is no header of this program.
struct JournalRead {
  std::optional<std::string> damage;  // what does not read; nothing else holds then
  // Whether the journal goes on from this state.json. One that does not
  // belongs to a document a whole save (or a hand) replaced, and is passed over.
  bool belongs = false;
  std::string generation;
  std::uint64_t baseSequence = 0;  // the change state.json holds
  std::uint64_t sequence = 0;      // the last whole change
  std::uint64_t length = 0;        // the bytes of whole lines; anything after is cut off
  // Every whole change in order, those state.json holds too; views into the text.
  std::vector<JournalEntry> entries;
  // The changes remembered by their identity, oldest first: the remembered
  // lines, then the changes with an identity, with the revision each made
  // (from a journal that does not belong as well: its changes were applied).
  struct Remembered {
    std::string change;
    std::string revision;
    std::uint64_t sequence = 0;  // the change's line; 0 for a remembered line
  };
  std::vector<Remembered> remembered;
};
JournalRead readJournal(std::string_view text, std::uint64_t stateSize, std::uint64_t stateHash);

// A decimal number (or a lower-case hexadecimal one) of up to 20 digits.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base = 10);

}  // namespace host
