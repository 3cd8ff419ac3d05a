/*
 * Answers the page's API requests: it reads, replaces and patches the stored documents, tells
 * whether a change was applied, and hands history and backup paths to their own handlers.
 * apiHandler routes by path and then by method, and asks for the data folder only once a route
 * needs it. The write handlers go through all their checks on the request before calling the
 * store, then turn the store's outcome into a status. Revisions travel as ETags: a reply carries
 * the current one, and the page sends it back in If-Match or If-None-Match.
 */
#include "document_api.h"

#include "backup_api.h"
#include "document_store.h"
#include "history_api.h"
#include "json_check.h"
#include "journal_format.h"
#include "json_patch.h"
#include "live_state.h"
#include "packing.h"
#include "revisions.h"

#include <array>
#include <cctype>
#include <optional>

namespace host {

namespace {

// One row per document: the path it is served at and its file in the data folder. Request paths
// must match exactly.
struct Document {
  std::string_view path;
  std::string_view file;
  bool keepsHistory;
};

constexpr std::array<Document, 2> kDocuments{{
    {"/api/state", "state.json", true},
    {"/api/account", "account.json", false},
}};

// Static, since documentFileNames hands out a span over it. A new row in kDocuments needs its
// entry here and both array sizes raised.
constexpr std::array<std::string_view, 2> kFileNames{kDocuments[0].file, kDocuments[1].file};

const Document* findDocument(std::string_view path) {
  for (const auto& d : kDocuments)
    if (d.path == path) return &d;
  return nullptr;
}

constexpr std::string_view kChangesPath = "/api/changes/";

// The identity the page gave its change ("Change-Id"): none is "", one
// that cannot be kept is nullopt.
std::optional<std::string_view> changeIdOf(const Request& request) {
  const auto field = request.find("Change-Id");
  if (field == request.end()) return std::string_view();
  // A field sent twice is refused like a malformed one, rather than picking one of the two
  // identities. The view returned points into the request.
  if (request.count("Change-Id") != 1 || !isChangeId(field->value())) return std::nullopt;
  return field->value();
}

void writeBodyFile(Reply& reply, const Request& request, const Document& document,
                   const std::filesystem::path& folder) {
  // apiHandler sends whatever it has not dealt with here, so a HEAD or PUT on a document, or a
  // PATCH on the account, ends as 405.
  if (request.method() != http::verb::post) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return;
  }
  const BodyBytes& body = request.body();
  if (!body.readError.empty()) {
    setErrorReply(reply, http::status::bad_request, body.readError);
    return;
  }
  // Books past the limit could never be saved whole again: refused as too
  // large, not as text cut short.
  if (body.reachedLimit) {
    setErrorReply(reply, http::status::payload_too_large, "books too large");
    return;
  }
  // Checked before the store is called, so text that isn't one JSON value never replaces a
  // document.
  if (!isOneJsonText(body.view())) {
    setErrorReply(reply, http::status::bad_request, "invalid json");
    return;
  }
  const auto change = changeIdOf(request);
  if (!change) {
    setErrorReply(reply, http::status::bad_request, "change id");
    return;
  }
  const auto ifMatch = request.find(http::field::if_match);
  // A POST may come without If-Match and then goes on with no held revision, whereas a PATCH must
  // name one.
  const auto held =
      ifMatch == request.end() ? std::nullopt : std::optional<std::string_view>(ifMatch->value());
  // Only the books take the change's identity along. For the other document it is checked above
  // but goes no further.
  const auto stored = document.file == kStateFileName
                          ? storeState(folder, body.view(), held, HistoryClock::system(), *change)
                          : storeDocument(folder, document.file, body.view(), held, document.keepsHistory);
  if (stored.outcome == StoreResult::Outcome::Refused) {
    setErrorReply(reply, http::status::precondition_failed, "precondition failed");
    return;
  }
  if (stored.outcome == StoreResult::Outcome::Failed) {
    setErrorReply(reply, http::status::internal_server_error, stored.error);
    return;
  }
  // The new revision, which the page needs as If-Match for its next change.
  reply.set(http::field::etag, stored.etag);
  if (stored.repeated) reply.set("Change-Applied", "earlier");
  reply.set(http::field::content_type, "application/json");
  reply.body().share(R"({"ok":true})");
}

// Whether the Content-Type names a JSON Patch (parameters aside).
bool isJsonPatchType(std::string_view value) {
  // Cuts off parameters; with no semicolon, find gives npos and the whole value stays.
  // "Application/JSON-Patch+JSON; charset=utf-8" passes.
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  constexpr std::string_view kType = "application/json-patch+json";
  if (value.size() != kType.size()) return false;
  // Only the received value is lowered, so kType must stay in lower case. The cast is needed
  // because tolower is undefined for negative values.
  for (std::size_t i = 0; i < value.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != kType[i]) return false;
  return true;
}

// PATCH /api/state: a change to the books as a JSON Patch on the revision
// named in If-Match, applied whole or not at all.
void patchStateReply(Reply& reply, const Request& request, const std::filesystem::path& folder) {
  const auto type = request.find(http::field::content_type);
  if (type == request.end() || !isJsonPatchType(type->value())) {
    setErrorReply(reply, http::status::unsupported_media_type, "unsupported media type");
    return;
  }
  // A change is only ever made on the revision it was made for.
  const auto ifMatch = request.find(http::field::if_match);
  // A missing If-Match is 428, one that names an outdated revision is 412 further down, so the
  // page can tell the two apart.
  if (ifMatch == request.end()) {
    setErrorReply(reply, http::status::precondition_required, "precondition required");
    return;
  }
  const BodyBytes& body = request.body();
  if (!body.readError.empty()) {
    setErrorReply(reply, http::status::bad_request, body.readError);
    return;
  }
  if (body.reachedLimit) {
    setErrorReply(reply, http::status::payload_too_large, "patch too large");
    return;
  }
  const auto change = changeIdOf(request);
  if (!change) {
    setErrorReply(reply, http::status::bad_request, "change id");
    return;
  }
  const auto patch = parseJsonValue(body.view());
  // A body that is no JSON Patch in form is 400; a well-formed one that does not fit the books is
  // 409, decided by applyStatePatch.
  if (!patch || !isJsonPatch(*patch)) {
    setErrorReply(reply, http::status::bad_request, "invalid patch");
    return;
  }
  const auto applied = host::applyStatePatch(folder, *patch, ifMatch->value(), *change);
  // Applied is the one outcome that leaves the switch; the others have filled in their error and
  // return, so no ETag is set for them.
  switch (applied.outcome) {
    case PatchResult::Outcome::Stale:
      setErrorReply(reply, http::status::precondition_failed, "precondition failed");
      return;
    case PatchResult::Outcome::DoesNotApply:
      setErrorReply(reply, http::status::conflict, "patch does not apply");
      return;
    // Shares status 409 with a patch that does not apply; only the error text tells them apart.
    case PatchResult::Outcome::GivenUp:
      setErrorReply(reply, http::status::conflict, "change given up");
      return;
    case PatchResult::Outcome::Failed:
      setErrorReply(reply, http::status::internal_server_error, applied.error);
      return;
    case PatchResult::Outcome::Applied:
      break;
  }
  reply.set(http::field::etag, applied.etag);
  // The page holds its own copy of the change: told it was there before,
  // it reads the books again rather than trust that copy.
  if (applied.repeated) reply.set("Change-Applied", "earlier");
  reply.set(http::field::content_type, "application/json");
  reply.body().share(R"({"ok":true})");
}

// GET /api/changes/<identity>: whether that change was applied, asked by a
// page that lost the reply to it.
void changeReply(Reply& reply, const Request& request, std::string_view id, const std::filesystem::path& folder) {
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return;
  }
  // An identity that could not have been kept gets the same 404 as an unknown path, without a look
  // at the folder.
  if (!isChangeId(id)) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return;
  }
  const auto revision = appliedChange(folder, id);
  // A change that was not applied is an answer, not an error: status 200 with {"applied":false}.
  // The revision is added only when there is one.
  nlohmann::json answer = {{"applied", revision.has_value()}};
  if (revision) answer["revision"] = *revision;
  reply.set(http::field::content_type, "application/json");
  reply.body().own(answer.dump());
}

void readStateReply(Reply& reply, const Request& request, const std::filesystem::path& folder) {
  const auto held = request.find(http::field::if_none_match);
  // Read from the full request target, as this handler is not given the path apiHandler routed by.
  const bool packed = asksPacked(request.target());
  auto read = readState(folder, held == request.end() ? std::nullopt : std::optional<std::string_view>(held->value()),
                        packed);
  switch (read.outcome) {
    case StateRead::Outcome::Failed:
      setErrorReply(reply, http::status::internal_server_error, read.error);
      return;
    // A 304 carries the tag but no body, and the page goes on with the copy it holds.
    case StateRead::Outcome::NotModified:
      reply.result(http::status::not_modified);
      reply.set(http::field::etag, read.etag);
      return;
    case StateRead::Outcome::Read:
      break;
  }
  reply.set(http::field::etag, read.etag);
  // The type has to follow the same flag that was given to readState, or the page would take
  // packed bytes for JSON.
  reply.set(http::field::content_type, packed ? "application/octet-stream" : "application/json");
  reply.body().own(std::move(read.bytes));
}

}  // namespace

std::span<const std::string_view> documentFileNames() { return kFileNames; }

// Has to agree with the routes in apiHandler: POST for both documents, PATCH for the books alone,
// and whatever the backup paths say for themselves. A new method that carries a body must be added
// in both places.
bool acceptsBody(http::verb method, std::string_view path) {
  if (backupAcceptsBody(method, path)) return true;
  const Document* document = findDocument(path);
  return document && (method == http::verb::post ||
                      (method == http::verb::patch && document->file == kStateFileName));
}

Reply apiHandler(const Request& request, std::string_view path,
                 const std::function<std::filesystem::path()>& dataFolder) {
  Reply reply{http::status::ok, request.version()};
  // Set before routing, so it is on the reply whichever branch fills it in.
  reply.set(http::field::cache_control, "no-store");
  if (isHistoryPath(path)) {
    historyReply(reply, request, path, dataFolder());
    return reply;
  }
  if (isBackupPath(path)) {
    backupReply(reply, request, path, dataFolder());
    return reply;
  }
  // For a path shorter than the prefix substr just gives less text, so the comparison fails
  // without a length test.
  if (path.substr(0, kChangesPath.size()) == kChangesPath) {
    changeReply(reply, request, path.substr(kChangesPath.size()), dataFolder());
    return reply;
  }
  const Document* document = findDocument(path);
  if (!document) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return reply;
  }
  // The books' GET and PATCH leave here; a POST of the books falls through to writeBodyFile like
  // that of the account.
  if (document->file == kStateFileName && request.method() == http::verb::get) {
    readStateReply(reply, request, dataFolder());
    return reply;
  }
  if (document->file == kStateFileName && request.method() == http::verb::patch) {
    patchStateReply(reply, request, dataFolder());
    return reply;
  }
  if (request.method() == http::verb::get) {
    const auto folder = dataFolder();
    // A window checking whether its copy is still current is not sent the
    // whole document again.
    if (const auto held = request.find(http::field::if_none_match); held != request.end()) {
      // The tag is compared first, so a match returns before the document's bytes are read for the
      // reply.
      const std::string etag = documentETag(folder, document->file);
      if (ifNoneMatchHolds(held->value(), etag)) {
        reply.result(http::status::not_modified);
        reply.set(http::field::etag, etag);
        return reply;
      }
    }
    // A document that is there but cannot be read is no missing one: the
    // client must not take the demo for the books and save it over them.
    std::string bytes;
    // readWithETag returns just the tag, so the lambda passes a failed read out through this
    // variable. It must be looked at before the bytes are sent.
    std::optional<std::string> error;
    const std::string etag = readWithETag(
        folder, document->file, [&] { error = readDocument(folder, document->file, "null", bytes); });
    if (error) {
      setErrorReply(reply, http::status::internal_server_error, *error);
      return reply;
    }
    reply.set(http::field::content_type, "application/json");
    reply.set(http::field::etag, etag);
    reply.body().own(std::move(bytes));
    return reply;
  }
  writeBodyFile(reply, request, *document, dataFolder());
  return reply;
}

}  // namespace host
