/*
 * Serves the kept versions over HTTP: the bare path lists them as JSON, a longer one sends back
 * one version's bytes. Both go through the history listing afresh on each request, so no state is
 * held here between calls.
 */
#include "history_api.h"

#include "history.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

namespace host {

namespace {

constexpr std::string_view kListPath = "/api/history";

}  // namespace

bool isHistoryPath(std::string_view path) {
  // The slash test keeps out longer names that merely start alike: "/api/history/x" passes,
  // "/api/historyx" does not.
  return path == kListPath || (path.size() > kListPath.size() && path.substr(0, kListPath.size()) == kListPath &&
                               path[kListPath.size()] == '/');
}

void historyReply(Reply& reply, const Request& request, std::string_view path,
                  const std::filesystem::path& dataFolder) {
  if (request.method() != http::verb::get) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return;
  }
  if (path == kListPath) {
    auto list = nlohmann::json::array();
    for (const auto& version : listVersions(dataFolder))
      list.push_back({{"id", version.id}, {"time", isoTime(version.replacedMs)}, {"size", version.size}});
    reply.set(http::field::content_type, "application/json");
    reply.body().own(list.dump());
    return;
  }
  // Relies on isHistoryPath having accepted the path: substr throws when the start lies past the
  // end.
  const std::string_view id = path.substr(kListPath.size() + 1);
  const auto version = findVersion(dataFolder, id);
  std::string bytes;
  // Pruned between the listing and the read: gone, like any unknown id.
  if (!version || platform::readWholeFile(version->file, bytes)) {
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return;
  }
  reply.set(http::field::content_type, "application/json");
  reply.body().own(std::move(bytes));
}

}  // namespace host
