#include "document_api.h"

#include "document_store.h"
#include "history_api.h"
#include "json_check.h"
#include "revisions.h"

#include <array>
#include <optional>

namespace host {

namespace {

struct Document {
  std::string_view path;
  std::string_view file;
  bool keepsHistory;
};

constexpr std::array<Document, 2> kDocuments{{
    {"/api/state", "state.json", true},
    {"/api/account", "account.json", false},
}};

constexpr std::array<std::string_view, 2> kFileNames{kDocuments[0].file, kDocuments[1].file};

const Document* findDocument(std::string_view path) {
  for (const auto& d : kDocuments)
    if (d.path == path) return &d;
  return nullptr;
}

void writeBodyFile(Reply& reply, const Request& request, const Document& document,
                   const std::filesystem::path& folder) {
  if (request.method() != http::verb::post) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return;
  }
  const BodyBytes& body = request.body();
  if (!body.readError.empty()) {
    setErrorReply(reply, http::status::bad_request, body.readError);
    return;
  }
  if (!isOneJsonText(body.view())) {
    setErrorReply(reply, http::status::bad_request, "invalid json");
    return;
  }
  const auto ifMatch = request.find(http::field::if_match);
  const auto stored =
      storeDocument(folder, document.file, body.view(),
                    ifMatch == request.end() ? std::nullopt : std::optional<std::string_view>(ifMatch->value()),
                    document.keepsHistory);
  if (stored.outcome == StoreResult::Outcome::Refused) {
    setErrorReply(reply, http::status::precondition_failed, "precondition failed");
    return;
  }
  if (stored.outcome == StoreResult::Outcome::Failed) {
    setErrorReply(reply, http::status::internal_server_error, stored.error);
    return;
  }
  reply.set(http::field::etag, stored.etag);
  reply.set(http::field::content_type, "application/json");
  reply.body().share(R"({"ok":true})");
}

}  // namespace

std::span<const std::string_view> documentFileNames() { return kFileNames; }

bool acceptsBody(http::verb method, std::string_view path) {
  return method == http::verb::post && findDocument(path) != nullptr;
}

Reply apiHandler(const Request& request, std::string_view path,
                 const std::function<std::filesystem::path()>& dataFolder) {
  Reply reply{http::status::ok, request.version()};
  reply.set(http::field::cache_control, "no-store");
  if (isHistoryPath(path)) {
    historyReply(reply, request, path, dataFolder());
    return reply;
  }
  const Document* document = findDocument(path);
  if (!document) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return reply;
  }
  if (request.method() == http::verb::get) {
    const auto folder = dataFolder();
    // A window checking whether its copy is still current is not sent the
    // whole document again.
    if (const auto held = request.find(http::field::if_none_match); held != request.end()) {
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
