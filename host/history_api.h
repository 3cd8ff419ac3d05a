#pragma once
#include "http_types.h"

#include <filesystem>
#include <string_view>

namespace host {

// "/api/history" and the paths below it.
bool isHistoryPath(std::string_view path);

// GET "/api/history": the kept versions of the state document, newest first,
// as a JSON array of {"id", "time" (ISO 8601, UTC), "size" (bytes)}.
// GET "/api/history/<id>": that version's bytes. An id is looked up in the
// listing by exact comparison and never made into a path; anything not
// listed is a 404. Nothing here writes: other methods are a 405.
void historyReply(Reply& reply, const Request& request, std::string_view path,
                  const std::filesystem::path& dataFolder);

}  // namespace host
