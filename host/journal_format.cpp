/*
 * Writes the journal's lines as text and reads them back, keeping no state between calls. The
 * writers join fields with single spaces; the readers split at those spaces, check the parts and
 * give nullopt when one fails. readJournal runs the readers over a whole text, header first, and
 * tracks the next sequence number it expects and the change that state.json holds. Writers and
 * readers must agree on separators and on the bytes hashed, so neither side can change alone.
 */
#include "journal_format.h"

#include "fault_injection.h"

#include <cstdio>

namespace host {

namespace {

// The space inside makes this two words to the splitter, which is why readJournalHeader asks for
// six parts and joins the first two again.
constexpr std::string_view kJournalMagic = "sawmill-journal 1";

// Splits the line at its first `count - 1` spaces; the last part is the rest.
bool words(std::string_view line, std::string_view* out, std::size_t count) {
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return false;
    out[i] = line.substr(0, space);
    line.remove_prefix(space + 1);
  }
  // The rest keeps its spaces, so patch text comes through whole. Parts may be empty, as between
  // two spaces in a row; the callers check for that.
  out[count - 1] = line;
  return true;
}

std::optional<JournalBase> readBase(std::string_view seq, std::string_view size, std::string_view hash) {
  const auto s = parseNumber(seq), n = parseNumber(size), h = parseNumber(hash, 16);
  // hex16 pads to 16 digits, so a shorter hash is a cut or altered one even if it parses.
  if (!s || !n || !h || hash.size() != 16) return std::nullopt;
  return JournalBase{*s, *n, *h};
}

std::string baseText(const JournalBase& base) {
  return std::to_string(base.sequence) + " " + std::to_string(base.size) + " " + hex16(base.hash);
}

}  // namespace

std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t contentHash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Unsigned, so that a byte from 0x80 up is not sign-extended into the high bits of the hash.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::optional<std::uint64_t> parseNumber(std::string_view text, int base) {
  // The largest 64-bit value has 20 decimal digits; the division below catches 20-digit texts that
  // are still too large.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0 || digit >= base) return std::nullopt;
    const std::uint64_t next = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // A wrapped product no longer divides back: 18446744073709551616 reaches its last digit with
    // value 1844674407370955161, next wraps to 0, and 0 / 10 differs from value.
    if (next / static_cast<unsigned>(base) != value) return std::nullopt;  // past 64 bits
    value = next;
  }
  return value;
}

std::string journalHeaderLine(const JournalHeader& header) {
  return std::string(kJournalMagic) + " " + header.generation + " " + baseText(header.base) + "\n";
}

// The allowed letters leave out space, colon and line feed, the characters that the line readers
// split on.
bool isChangeId(std::string_view id) {
  if (id.empty() || id.size() > kChangeIdLimit) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// The patch text must hold no line feed, since readJournal cuts lines there. The number is outside
// the hash; readJournal checks it against the sequence it expects.
std::string journalEntryLine(std::uint64_t sequence, std::string_view patchText, std::string_view change) {
  if (change.empty())
    return std::to_string(sequence) + " " + hex16(contentHash(patchText)) + " " + std::string(patchText) + "\n";
  const std::string covered = std::string(change) + " " + std::string(patchText);
  return std::to_string(sequence) + ":" + std::string(change) + " " + hex16(contentHash(covered)) + " " +
         std::string(patchText) + "\n";
}

// Nothing is checked here: an identity or revision that readJournalRemembered refuses would make
// the line count as damage once another line follows it.
std::string journalRememberedLine(const RememberedChange& remembered) {
  return "C " + remembered.change + " " + remembered.revision + "\n";
}

std::optional<RememberedChange> readJournalRemembered(std::string_view line) {
  std::string_view part[3];
  // The third part is the rest of the line, so the search for a space also refuses a fourth word.
  if (!words(line, part, 3) || part[0] != "C" || !isChangeId(part[1]) || part[2].empty() ||
      part[2].find_first_of(" \"") != std::string_view::npos)
    return std::nullopt;
  return RememberedChange{std::string(part[1]), std::string(part[2])};
}

std::string journalFoldLine(const JournalBase& folded) { return "F " + baseText(folded) + "\n"; }

std::optional<JournalHeader> readJournalHeader(std::string_view line) {
  std::string_view fields[6];
  if (!words(line, fields, 6) || std::string(fields[0]) + " " + std::string(fields[1]) != kJournalMagic ||
      fields[2].empty())
    return std::nullopt;
  const auto base = readBase(fields[3], fields[4], fields[5]);
  if (!base) return std::nullopt;
  return JournalHeader{std::string(fields[2]), *base};
}

std::optional<JournalEntry> readJournalEntry(std::string_view line) {
  std::string_view part[3];
  if (!words(line, part, 3)) return std::nullopt;
  std::string_view number = part[0], change;
  if (const auto colon = number.find(':'); colon != std::string_view::npos) {
    change = number.substr(colon + 1);
    number = number.substr(0, colon);
    // A colon with nothing after it is refused here, so below an empty change means that the line
    // had no colon.
    if (!isChangeId(change)) return std::nullopt;
  }
  const auto sequence = parseNumber(number);
  const auto check = parseNumber(part[1], 16);
  if (!sequence || !check || part[1].size() != 16) return std::nullopt;
  const std::uint64_t hash =
      change.empty() ? contentHash(part[2]) : contentHash(std::string(change) + " " + std::string(part[2]));
  // With this fault on, a hash that does not match is let through, though it must still be 16 hex
  // digits.
  if (*check != hash && !faultOn(Fault::EntryWithoutHash)) return std::nullopt;
  return JournalEntry{*sequence, part[2], change};
}

std::optional<JournalBase> readJournalFold(std::string_view line) {
  std::string_view part[4];
  if (!words(line, part, 4) || part[0] != "F") return std::nullopt;
  return readBase(part[1], part[2], part[3]);
}

JournalRead readJournal(std::string_view text, std::uint64_t stateSize, std::uint64_t stateHash) {
  JournalRead read;
  std::string_view rest(text);
  const auto headerEnd = rest.find('\n');
  // The first line is written whole with the file (a temporary file
  // renamed into place), so it is never cut short.
  const auto header =
      headerEnd == std::string_view::npos ? std::nullopt : readJournalHeader(rest.substr(0, headerEnd));
  if (!header) {
    read.damage = "not a journal of this program";
    return read;
  }
  rest.remove_prefix(headerEnd + 1);

  std::optional<std::uint64_t> base;
  // If the header does not match, base stays empty until a fold line names this state.json.
  if (header->base.names(stateSize, stateHash)) base = header->base.sequence;
  std::uint64_t length = headerEnd + 1;
  // Only change lines advance this: after a header at 41 the first change must be 42, and a gap or
  // a repeat does not read.
  std::uint64_t expected = header->base.sequence + 1;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const bool last = end == std::string_view::npos || end + 1 == rest.size();
    const std::string_view line = rest.substr(0, end);
    // A line without its line feed is dropped even if its text would read, as nothing shows that
    // it was written to the end.
    bool whole = end != std::string_view::npos;
    if (whole && line.substr(0, 2) == "C ") {
      const auto remembered = readJournalRemembered(line);
      whole = remembered.has_value();
      if (whole) read.remembered.push_back({remembered->change, remembered->revision, 0});
    } else if (whole && line.substr(0, 2) == "F ") {
      const auto marker = readJournalFold(line);
      // A fold marks the last change its state.json holds; changes made
      // while it wrote may stand between that change and the marker.
      whole = marker && marker->sequence < expected;
      // A later matching fold replaces an earlier base, so the last one counts.
      if (whole && marker->names(stateSize, stateHash)) base = marker->sequence;
    } else if (whole) {
      const auto entry = readJournalEntry(line);
      whole = entry && entry->sequence == expected;
      if (whole) {
        // These strings are copies, unlike the entry's views. Change 7 of generation "ab" gets the
        // revision "ab.p7".
        if (!entry->change.empty())
          read.remembered.push_back({std::string(entry->change),
                                     header->generation + ".p" + std::to_string(entry->sequence), entry->sequence});
        read.entries.push_back(*entry);
        ++expected;
      }
    }
    if (!whole) {
      if (!last) {
        read.damage = "entry " + std::to_string(expected) + " does not read";
        read.entries.clear();
        read.remembered.clear();
        return read;
      }
      // A last line that does not read is no damage; length stops before it.
      break;
    }
    length += end + 1;
    rest.remove_prefix(end + 1);
  }
  if (!base) {
    // Only the entries go; what is remembered stays for the caller, and belongs stays false.
    read.entries.clear();
    return read;
  }
  read.belongs = true;
  read.generation = header->generation;
  read.baseSequence = *base;
  // With a header at 41, changes 42 and 43 and a matching fold at 42, expected ends at 44:
  // sequence is 43, baseSequence 42, and only change 43 is not yet in state.json.
  read.sequence = expected - 1;
  read.length = length;
  return read;
}

}  // namespace host
