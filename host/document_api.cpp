#include "document_api.h"

#include "document_store.h"
#include "json_check.h"

#include <array>
#include <optional>

namespace host {

namespace {

struct Document {
  std::string_view path;
  std::string_view file;
};

constexpr std::array<Document, 2> kDocuments{{
    {"/api/state", "state.json"},
    {"/api/account", "account.json"},
}};

constexpr std::array<std::string_view, 2> kFileNames{kDocuments[0].file, kDocuments[1].file};

std::optional<std::string_view> documentFile(std::string_view path) {
  for (const auto& d : kDocuments)
    if (d.path == path) return d.file;
  return std::nullopt;
}

void writeBodyFile(Reply& reply, const Request& request, std::string_view file,
                   const std::filesystem::path& folder) {
  const BodyBytes& body = request.body();
  if (!body.readError.empty()) {
    setErrorReply(reply, http::status::bad_request, body.readError);
    return;
  }
  if (!isOneJsonText(body.view())) {
    setErrorReply(reply, http::status::bad_request, "invalid json");
    return;
  }
  if (auto error = replaceDocument(folder, file, body.view())) {
    setErrorReply(reply, http::status::internal_server_error, *error);
    return;
  }
  reply.set(http::field::content_type, "application/json");
  reply.body().share(R"({"ok":true})");
}

}  // namespace

std::span<const std::string_view> documentFileNames() { return kFileNames; }

bool acceptsBody(http::verb method, std::string_view path) {
  return method == http::verb::post && documentFile(path).has_value();
}

Reply apiHandler(const Request& request, std::string_view path,
                 const std::function<std::filesystem::path()>& dataFolder) {
  Reply reply{http::status::ok, request.version()};
  reply.set(http::field::cache_control, "no-store");
  const auto file = documentFile(path);
  if (!file) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return reply;
  }
  if (request.method() == http::verb::get) {
    // A document that is there but cannot be read is no missing one: the
    // client must not take the demo for the books and save it over them.
    std::string bytes;
    if (auto error = readDocument(dataFolder(), *file, "null", bytes)) {
      setErrorReply(reply, http::status::internal_server_error, *error);
      return reply;
    }
    reply.set(http::field::content_type, "application/json");
    reply.body().own(std::move(bytes));
    return reply;
  }
  if (request.method() != http::verb::post) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return reply;
  }
  writeBodyFile(reply, request, *file, dataFolder());
  return reply;
}

}  // namespace host
