#pragma once
// Changes to the state document as JSON Patch (RFC 6902) arrays, applied in
// place to the document held in memory: the cost follows the change, not
// the document. A patch applies whole or not at all; the changes it made
// can be taken back until they are kept, so a patch whose journal entry
// cannot be written leaves the document as it was.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Members keep their order, as in the client's own copy of the books, so
// the document written out after changes reads like the one it keeps.
using json = nlohmann::ordered_json;

// The deepest nesting accepted in a patch or a document that is patched:
// copying, comparing and writing out a value recurse once per level.
inline constexpr std::size_t kPatchDepthLimit = 400;

// Parses the bytes as one JSON text no deeper than kPatchDepthLimit;
// nullopt for anything else (including escapes that name half of a
// character, which the parser cannot hold).
std::optional<json> parseJsonValue(std::string_view bytes);

// Whether the value is a JSON Patch: an array of operation objects, each
// with a known "op", a "path" (and "from" for move and copy) that is a JSON
// Pointer, and a "value" for add, replace and test.
bool isJsonPatch(const json& patch);

// The changes one applied patch made, newest last, for taking them back.
class PatchUndo {
 public:
  // Takes back every change, newest first: the document is again as it was
  // before the patch.
  void rollback(json& document);
  bool empty() const { return steps_.empty(); }

  struct Step {
    enum class Kind { Inserted, Erased, Replaced } kind;
    std::vector<std::string> parent;  // the tokens down to the container
    bool root = false;                // Replaced: the whole document
    std::string token;                // the member name, or the array index as digits
    json old;                         // Erased / Replaced: the value before
    std::size_t position = 0;         // Erased from an object: where the member stood
  };
  std::vector<Step> steps_;
};

// Applies every operation of a patch that passed isJsonPatch, in order. On
// success gives nullopt and `undo` holds what was changed; when an operation
// fails (a missing path, a failed test, a move into its own child) every
// change before it is taken back and its position (0-based) is given.
std::optional<std::size_t> applyJsonPatch(json& document, const json& patch, PatchUndo& undo);

}  // namespace host
