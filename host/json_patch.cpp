/*
 * Turns JSON text into a value and applies patches to a document in place, with enough noted to
 * take them back. A patch is first checked whole by isJsonPatch; applyOne relies on that and reads
 * members and pointers without looking again. Each operation comes down to addAt, removeAt or
 * replaceAt, which find their container with resolve and push one step per change onto the
 * PatchUndo. When an operation fails, applyJsonPatch rolls those steps back from newest to oldest,
 * since a step's path holds only in the document as it stood at that moment.
 */
#include "json_patch.h"

#include "json_check.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

using Tokens = std::vector<std::string>;

// The deepest nesting of the text, counted over brackets outside strings.
std::size_t nestingDepth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skipping the escaped character keeps an escaped quote from ending the string, so brackets
      // after it are still counted as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The depth goes up before the comparison: "[{}]" reaches 1 at the bracket and 2 at the
      // brace.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// A JSON Pointer's reference tokens, with ~1 and ~0 turned back into "/"
// and "~"; nullopt when the text is no pointer.
std::optional<Tokens> parsePointer(std::string_view text) {
  Tokens tokens;
  // The empty pointer means the whole document and gives no tokens, while "/" gives one empty
  // token, which names a member with an empty name.
  if (text.empty()) return tokens;
  if (text.front() != '/') return std::nullopt;
  std::size_t at = 1;
  for (;;) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    std::string token;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] != '~') {
        token.push_back(text[i]);
        continue;
      }
      // A "~" must be followed by 0 or 1 within its own token. Each pair is decoded once, left to
      // right, so "~01" becomes "~1" and not "/".
      if (i + 1 >= end || (text[i + 1] != '0' && text[i + 1] != '1')) return std::nullopt;
      token.push_back(text[i + 1] == '0' ? '~' : '/');
      ++i;
    }
    tokens.push_back(std::move(token));
    if (end == text.size()) return tokens;
    at = end + 1;
  }
}

// An array index token: "0" or digits without a leading zero.
std::optional<std::size_t> arrayIndex(const std::string& token) {
  // At most 18 digits keeps the value below 10^18, so the multiplication below cannot overflow a
  // 64-bit size. The token "-" is refused here by the digit check; only addAt gives it a meaning.
  if (token.empty() || token.size() > 18 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// The value the tokens lead to, or nullptr.
json* resolve(json& document, const Tokens& tokens, std::size_t count) {
  // Walks only the first `count` tokens, so callers pass one less than the full length to reach
  // the container. The pointer is good only until a container on its way changes, as an array may
  // move its elements when it grows.
  json* at = &document;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& token = tokens[i];
    if (at->is_object()) {
      const auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      const auto index = arrayIndex(token);
      if (!index || *index >= at->size()) return nullptr;
      at = &(*at)[*index];
    } else {
      return nullptr;
    }
  }
  return at;
}

// The path must not be empty: callers deal with the document itself before they come here.
Tokens parentOf(const Tokens& tokens) { return Tokens(tokens.begin(), tokens.end() - 1); }

// The primitive changes every operation is made of, each noted for undo.
bool addAt(json& document, const Tokens& path, json value, PatchUndo& undo) {
  if (path.empty()) {
    // The old document moves into the step whole, without a copy, before the new value takes its
    // place.
    undo.steps_.push_back({PatchUndo::Step::Kind::Replaced, {}, true, {}, std::move(document), 0});
    document = std::move(value);
    return true;
  }
  json* parent = resolve(document, path, path.size() - 1);
  if (!parent) return false;
  const std::string& token = path.back();
  if (parent->is_object()) {
    const auto it = parent->find(token);
    if (it != parent->end()) {
      undo.steps_.push_back({PatchUndo::Step::Kind::Replaced, parentOf(path), false, token, std::move(*it), 0});
      *it = std::move(value);
    } else {
      undo.steps_.push_back({PatchUndo::Step::Kind::Inserted, parentOf(path), false, token, {}, 0});
      (*parent)[token] = std::move(value);
    }
    return true;
  }
  if (!parent->is_array()) return false;
  auto& items = parent->get_ref<json::array_t&>();
  // An index equal to the size is allowed and appends; one beyond it fails, so no gap can arise.
  const auto index = token == "-" ? std::optional<std::size_t>(items.size()) : arrayIndex(token);
  if (!index || *index > items.size()) return false;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(*index), std::move(value));
  // The step notes the index actually used: "-" on an array of three is kept as "3", since "-"
  // would not lead rollback to an element.
  undo.steps_.push_back({PatchUndo::Step::Kind::Inserted, parentOf(path), false, std::to_string(*index), {}, 0});
  return true;
}

// Takes the value out; the undo step keeps a copy only when `keepCopy`
// (the caller moves the original elsewhere).
std::optional<json> removeAt(json& document, const Tokens& path, PatchUndo& undo, bool keepCopy) {
  if (path.empty()) return std::nullopt;  // the document itself cannot go
  json* parent = resolve(document, path, path.size() - 1);
  if (!parent) return std::nullopt;
  const std::string& token = path.back();
  json taken;
  std::size_t position = 0;
  if (parent->is_object()) {
    auto& members = parent->get_ref<json::object_t&>();
    const auto it = members.find(token);
    if (it == members.end()) return std::nullopt;
    // The place must be counted before the erase; restoreMember needs it to give the member its
    // old position.
    position = static_cast<std::size_t>(it - members.begin());
    taken = std::move(it->second);
    members.erase(it);
  } else if (parent->is_array()) {
    auto& items = parent->get_ref<json::array_t&>();
    const auto index = arrayIndex(token);
    if (!index || *index >= items.size()) return std::nullopt;
    taken = std::move(items[*index]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*index));
  } else {
    return std::nullopt;
  }
  if (keepCopy) {
    // A move needs the value twice: here for a rollback, and in the caller's hands for the new
    // place.
    undo.steps_.push_back({PatchUndo::Step::Kind::Erased, parentOf(path), false, token, taken, position});
    return taken;
  }
  undo.steps_.push_back({PatchUndo::Step::Kind::Erased, parentOf(path), false, token, std::move(taken), position});
  // Only says that the removal succeeded; the value itself now lives in the undo step.
  return json();
}

// Unlike addAt, this needs the target to exist already, and an array keeps its length.
bool replaceAt(json& document, const Tokens& path, json value, PatchUndo& undo) {
  json* target = resolve(document, path, path.size());
  if (!target) return false;
  if (path.empty()) {
    undo.steps_.push_back({PatchUndo::Step::Kind::Replaced, {}, true, {}, std::move(document), 0});
    document = std::move(value);
    return true;
  }
  undo.steps_.push_back({PatchUndo::Step::Kind::Replaced, parentOf(path), false, path.back(), std::move(*target), 0});
  *target = std::move(value);
  return true;
}

// Strictly shorter, so equal paths are not a prefix; applyOne handles those on their own.
bool isProperPrefix(const Tokens& prefix, const Tokens& path) {
  return prefix.size() < path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Equal as JSON values: objects by their members whatever their order, at
// every depth (the document keeps its members' order, a test's value may
// name them in another), arrays element by element, numbers by value.
bool sameValue(const json& a, const json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes and unique names, finding each member of a in b is enough; b can have none
    // left over.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameValue(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  // Reached by scalars and by values of different kinds. The library compares numbers across its
  // integer and floating types, so 1 equals 1.0.
  return a == b;
}

// The patch must have passed isJsonPatch: the pointers are dereferenced unchecked. False means the
// operation failed, and steps it already noted stay in `undo` for the caller to roll back.
bool applyOne(json& document, const json& operation, PatchUndo& undo) {
  const std::string& op = operation["op"].get_ref<const std::string&>();
  const Tokens path = *parsePointer(operation["path"].get_ref<const std::string&>());
  if (op == "add") return addAt(document, path, operation["value"], undo);
  if (op == "remove") return removeAt(document, path, undo, false).has_value();
  if (op == "replace") return replaceAt(document, path, operation["value"], undo);
  if (op == "test") {
    const json* target = resolve(document, path, path.size());
    return target && sameValue(*target, operation["value"]);
  }
  const Tokens from = *parsePointer(operation["from"].get_ref<const std::string&>());
  if (op == "copy") {
    const json* source = resolve(document, from, from.size());
    // The source is copied into addAt's parameter before anything changes, so copying a value into
    // its own child works too.
    return source && addAt(document, path, *source, undo);
  }
  // move: a value cannot go into its own child.
  if (isProperPrefix(from, path)) return false;
  // Moving a value onto itself changes nothing and notes no step, but the value must exist.
  if (from == path) return resolve(document, from, from.size()) != nullptr;
  // The target path is read after the removal: in [a, b, c], moving /0 to /2 first leaves [b, c],
  // then gives [b, c, a]. If the add fails, the noted removal is what brings the value back.
  auto moved = removeAt(document, from, undo, true);
  return moved && addAt(document, path, std::move(*moved), undo);
}

// Puts a removed member back where it stood: members keep their order.
void restoreMember(json::object_t& members, std::size_t position, const std::string& name, json value) {
  // Built anew because adding a member to the ordered object puts it last. With b taken from {a,
  // b, c} at position 1, the loop copies a, then puts b in before c.
  json::object_t rebuilt;
  rebuilt.reserve(members.size() + 1);
  std::size_t i = 0;
  for (auto& member : members) {
    if (i++ == position) rebuilt.emplace(name, std::move(value));
    rebuilt.emplace(member.first, std::move(member.second));
  }
  // The member stood last, so the loop never met its position.
  if (position >= members.size()) rebuilt.emplace(name, std::move(value));
  members = std::move(rebuilt);
}

}  // namespace

std::optional<json> parseJsonValue(std::string_view bytes) {
  // The order matters: nestingDepth tells strings from brackets only in well-formed text, and the
  // depth must be known before the parser builds the value.
  if (!isOneJsonText(bytes) || nestingDepth(bytes) > kPatchDepthLimit) return std::nullopt;
  json value = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Checks form only, not whether paths exist in a document. Members an operation does not need are
// ignored, and an empty array passes.
bool isJsonPatch(const json& patch) {
  if (!patch.is_array()) return false;
  for (const auto& operation : patch) {
    if (!operation.is_object()) return false;
    const auto op = operation.find("op");
    const auto path = operation.find("path");
    if (op == operation.end() || !op->is_string() || path == operation.end() || !path->is_string() ||
        !parsePointer(path->get_ref<const std::string&>()))
      return false;
    const std::string& name = op->get_ref<const std::string&>();
    if (name == "add" || name == "replace" || name == "test") {
      if (!operation.contains("value")) return false;
    } else if (name == "move" || name == "copy") {
      const auto from = operation.find("from");
      if (from == operation.end() || !from->is_string() || !parsePointer(from->get_ref<const std::string&>()))
        return false;
    } else if (name != "remove") {
      return false;
    }
  }
  return true;
}

// Must get the document just as the patch left it; a change made in between could leave a step's
// path leading nowhere, and the result of resolve is used unchecked.
void PatchUndo::rollback(json& document) {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (step->root) {
      document = std::move(step->old);
      continue;
    }
    // Every later change is already taken back, so the container is where
    // it was when this change was made.
    json& parent = *resolve(document, step->parent, step->parent.size());
    if (parent.is_object()) {
      if (step->kind == Step::Kind::Inserted) parent.erase(step->token);
      else if (step->kind == Step::Kind::Replaced) parent[step->token] = std::move(step->old);
      else restoreMember(parent.get_ref<json::object_t&>(), step->position, step->token, std::move(step->old));
      continue;
    }
    auto& items = parent.get_ref<json::array_t&>();
    // For an erased last element this is the end of the array, where insert is still valid: after
    // /2 left a three-element array, begin + 2 is the end.
    const auto at = items.begin() + static_cast<std::ptrdiff_t>(*arrayIndex(step->token));
    switch (step->kind) {
      case Step::Kind::Inserted: items.erase(at); break;
      case Step::Kind::Erased: items.insert(at, std::move(step->old)); break;
      case Step::Kind::Replaced: *at = std::move(step->old); break;
    }
  }
  // The old values have been moved out, so the steps cannot serve twice; a second rollback does
  // nothing.
  steps_.clear();
}

// Steps from an earlier patch are dropped first, so each PatchUndo can take back only the last
// patch applied with it. After a failure it is empty again.
std::optional<std::size_t> applyJsonPatch(json& document, const json& patch, PatchUndo& undo) {
  undo.steps_.clear();
  for (std::size_t i = 0; i < patch.size(); ++i) {
    if (!applyOne(document, patch[i], undo)) {
      undo.rollback(document);
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace host
