/*
 * Answers the requests under /api/backup, turning them into calls that make, list, check or
 * restore backups and their results into JSON. backupReply is the entry: it serves the reads
 * first, then turns away unknown paths and wrong methods, then handles the two actions that take
 * no JSON, and parses a JSON body for the rest. Faults of the backup code become a reason code
 * with a detail, while malformed requests get a plain error reply. Nothing is remembered here
 * between requests; settings and outcomes live in backup.json.
 */
#include "backup_api.h"

#include "backup.h"
#include "platform/backup_places.h"
#include "platform/links.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace host {

namespace {

// backup.json and the replies are plain (unordered) JSON, unlike the books.
using Json = nlohmann::json;

constexpr std::string_view kBase = "/api/backup";

// The requests with a body, all POST.
constexpr std::array<std::string_view, 6> kWithBody{
    "/api/backup/check", "/api/backup/settings", "/api/backup/restore", "/api/backup/restore-upload",
    "/api/backup/now", "/api/backup/update-seen"};

// Paths and file names may hold bytes that are not valid UTF-8; replacing them keeps dump from
// throwing in the middle of a reply.
void jsonReply(Reply& reply, http::status status, const Json& body) {
  reply.result(status);
  reply.set(http::field::content_type, "application/json");
  reply.body().own(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A missing choice of folder is a conflict with the present settings (409), trouble on the host's
// side is 500, and the remaining reasons are 422. A new reason falls under 422 unless it is given
// a case here.
http::status statusOf(BackupReason reason) {
  switch (reason) {
    case BackupReason::NoFolder: return http::status::conflict;
    case BackupReason::BooksUnreadable:
    case BackupReason::Failed: return http::status::internal_server_error;
    default: return http::status::unprocessable_entity;
  }
}

void faultReply(Reply& reply, const BackupFault& fault) {
  jsonReply(reply, statusOf(fault.reason), {{"error", reasonCode(fault.reason)}, {"detail", fault.detail}});
}

Json summaryJson(const BackupSummary& s) {
  return {{"business", s.business}, {"lastSale", s.lastSale}, {"sales", s.sales}, {"customers", s.customers},
          {"pictures", s.pictures}};
}

// An empty body counts as {}, so a request such as "now" needs none. A read error, a body over the
// limit, broken JSON or JSON that is no object gives nullopt, which the caller answers with 400.
std::optional<Json> bodyObject(const Request& request) {
  const BodyBytes& body = request.body();
  if (!body.readError.empty() || body.reachedLimit) return std::nullopt;
  if (body.view().empty()) return Json::object();
  auto parsed = Json::parse(body.view(), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// The first pair with the key wins: in "?folder=a&check=1" the loop drops "folder=a&" and then
// finds "1" for "check". Keys are compared undecoded. A missing key, an empty value and one that
// cannot be decoded all come back as "".
std::string queryValue(std::string_view target, std::string_view key) {
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    // Without '=', `eq` is npos and the whole pair is the key, so "?check" matches "check" with an
    // empty value.
    if (pair.substr(0, eq) == key) {
      const auto decoded = decodePath(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
      return decoded.value_or("");
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

Json placesJson() {
  Json places = Json::array();
  for (const auto& place : platform::backupPlaces(platform::getEnv)) {
    // A size that is not known is sent as null, which keeps it apart from a full drive's 0.
    places.push_back({{"path", platform::utf8(place.path)},
                      {"label", place.label},
                      {"kind", place.kind},
                      {"freeBytes", place.freeBytes ? Json(*place.freeBytes) : Json(nullptr)},
                      {"totalBytes", place.totalBytes ? Json(*place.totalBytes) : Json(nullptr)}});
  }
  return places;
}

// The usual text is nineteen characters, zero-padded so that it also sorts by time; snprintf cuts
// off anything that would pass the buffer.
std::string localText(const platform::LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// The host's backup files in the folder, or, without one, in the chosen
// folder and on every place offered, at its top and one folder down: on a
// new PC the owner plugs in his USB drive and picks from what is found.
Json backupFiles(const std::string& folderText, const fs::path& dataFolder) {
  std::vector<fs::path> folders;
  if (!folderText.empty()) {
    folders.push_back(pathFromUtf8(folderText));
  } else {
    const BackupSettings settings = settingsOf(readBackupFile(dataFolder));
    if (!settings.folder.empty()) folders.push_back(pathFromUtf8(settings.folder));
    // The chosen folder may also be a place or lie right below one, so the same folder can be
    // listed twice; the repeated files are dropped after sorting.
    for (const auto& place : platform::backupPlaces(platform::getEnv)) {
      folders.push_back(place.path);
      std::error_code ec;
      int looked = 0;
      // The limit of 200 counts all entries looked at, not just folders, so a crowded drive cannot
      // hold up the reply for long. An error ends this place's listing and keeps the folders
      // gathered so far.
      for (fs::directory_iterator it(place.path, ec), end; !ec && it != end && looked < 200; it.increment(ec), ++looked) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a folder is not searched.
        if (fs::is_directory(it->symlink_status(ignored))) folders.push_back(it->path());
      }
    }
  }
  std::vector<OwnBackup> found;
  for (const auto& folder : folders) {
    // A relative path in the query yields an empty list, not an error.
    if (!folder.is_absolute()) continue;
    for (auto& backup : listOwnBackups(folder)) found.push_back(std::move(backup));
  }
  // The arguments are swapped in the comparison, which puts the newest first; the serial decides
  // between backups of the same second.
  std::sort(found.begin(), found.end(), [](const OwnBackup& a, const OwnBackup& b) {
    return std::tie(b.name.time.year, b.name.time.month, b.name.time.day, b.name.time.hour, b.name.time.minute,
                    b.name.time.second, b.name.serial) < std::tie(a.name.time.year, a.name.time.month, a.name.time.day,
                                                                  a.name.time.hour, a.name.time.minute,
                                                                  a.name.time.second, a.name.serial);
  });
  // unique compares neighbours only, so it has to come after the sort, which brings files of equal
  // time and serial together.
  found.erase(std::unique(found.begin(), found.end(), [](const OwnBackup& a, const OwnBackup& b) { return a.file == b.file; }),
              found.end());
  Json files = Json::array();
  for (const auto& backup : found) {
    // Cut after sorting, so it is the oldest backups that are left out.
    if (files.size() >= 200) break;
    files.push_back({{"path", platform::utf8(backup.file)},
                     {"name", platform::utf8(backup.file.filename())},
                     {"business", backup.name.business},
                     {"time", localText(backup.name.time)},
                     {"bytes", backup.bytes}});
  }
  return files;
}

// A backup file named by its full path: an existing regular file (no link)
// ending in ".json". Only read, never written.
std::optional<BackupFault> readBackupPath(const std::string& text, std::string& bytes) {
  // The text is judged before the disk is touched: usable, absolute, then the extension. `bytes`
  // is meaningful only when nullopt is returned.
  if (auto unusable = unusablePathText(text)) return unusable;
  const fs::path file = pathFromUtf8(text);
  if (text.empty() || !file.is_absolute()) return BackupFault{BackupReason::NotAbsolute, "not a full path: " + text};
  std::string extension = platform::utf8(file.extension());
  // The extension is compared in lower case, so "BOOKS.JSON" passes. The lambda takes unsigned
  // char because tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".json") return BackupFault{BackupReason::NotABackup, "not a backup file: " + text};
  // Asked before reading, since opening the path would follow the link to its target.
  if (platform::isLink(file)) return BackupFault{BackupReason::Link, text + " is a link"};
  if (const auto ec = platform::readWholeFile(file, bytes)) {
    if (platform::isNotFound(ec)) return BackupFault{BackupReason::NotFound, "no file " + text};
    return BackupFault{BackupReason::Failed, "read " + text + ": " + platform::errorText(ec)};
  }
  return std::nullopt;
}

// `restored` tells the page whether the books were replaced or the backup was just looked at; a
// fault takes precedence over both.
void summaryReply(Reply& reply, const std::variant<BackupSummary, BackupFault>& result, bool restored) {
  if (const auto* failed = std::get_if<BackupFault>(&result)) return faultReply(reply, *failed);
  jsonReply(reply, http::status::ok, {{"restored", restored}, {"summary", summaryJson(std::get<BackupSummary>(result))}});
}

void restoreReply(Reply& reply, std::string_view bytes, bool checkOnly, const fs::path& dataFolder) {
  summaryReply(reply, checkOnly ? checkBackupText(bytes) : restoreBackup(dataFolder, bytes), !checkOnly);
}

// All values are checked before the file is changed, so a refused request leaves the settings as
// they were. Keys that are not sent keep their stored values.
void settingsReply(Reply& reply, const Json& body, const fs::path& dataFolder) {
  // Three cases: nullopt means the folder was not sent and stays, "" (sent as null or as an empty
  // string) clears it, and other text is a new folder to check.
  std::optional<std::string> folder;
  if (auto it = body.find("folder"); it != body.end()) {
    if (it->is_null()) folder = "";
    else if (it->is_string()) folder = it->get<std::string>();
    else return setErrorReply(reply, http::status::bad_request, "folder");
  }
  // Only the type is checked. A number beyond its limit is stored as sent and clamped when
  // settingsOf reads it.
  for (const char* key : {"keepDays", "keepMonths"})
    if (auto it = body.find(key); it != body.end() && !it->is_number_integer())
      return setErrorReply(reply, http::status::bad_request, key);
  std::string canonical;
  if (folder && !folder->empty()) {
    if (auto unusable = unusablePathText(*folder)) return faultReply(reply, *unusable);
    const fs::path path = pathFromUtf8(*folder);
    if (auto failed = checkBackupFolder(path, dataFolder)) return faultReply(reply, *failed);
    // Normalised as text, without asking the disk: E:\a\..\b is stored as E:\b.
    canonical = platform::utf8(path.lexically_normal());
  }
  // The folder checks are done by now, so backup.json is locked just for the change itself. When
  // the folder is being cleared, `canonical` is still empty and that is what gets stored.
  const auto error = updateBackupFile(dataFolder, [&](Json& file) {
    if (folder) file["folder"] = canonical;
    for (const char* key : {"keepDays", "keepMonths"})
      if (auto it = body.find(key); it != body.end()) file[key] = *it;
  });
  if (error) return setErrorReply(reply, http::status::internal_server_error, *error);
  // The status is read anew, so the page gets the clamped numbers and not the ones it sent.
  jsonReply(reply, http::status::ok, backupStatus(dataFolder, nowMs()));
}

}  // namespace

// The slash is part of the comparison, so "/api/backup/now" belongs here but "/api/backups" does
// not.
bool isBackupPath(std::string_view path) {
  return path == kBase || (path.size() > kBase.size() && path.substr(0, kBase.size() + 1) == "/api/backup/");
}

// "open-data-folder" is a POST as well but is absent from the list, as it takes no body.
bool backupAcceptsBody(http::verb method, std::string_view path) {
  return method == http::verb::post && std::find(kWithBody.begin(), kWithBody.end(), path) != kWithBody.end();
}

// Must name the same path as the branch in backupReply that looks for a spooled file; the other
// branches read the body from memory.
bool backupSpoolsBody(http::verb method, std::string_view path) {
  return method == http::verb::post && path == "/api/backup/restore-upload";
}

// `path` is compared whole and so must come without the query, which is read from the request's
// target instead.
void backupReply(Reply& reply, const Request& request, std::string_view path, const fs::path& dataFolder) {
  const auto method = request.method();
  const bool get = method == http::verb::get || method == http::verb::head;
  const std::string_view target = request.target();
  if (get) {
    if (path == kBase) return jsonReply(reply, http::status::ok, backupStatus(dataFolder, nowMs()));
    if (path == "/api/backup/places") return jsonReply(reply, http::status::ok, {{"places", placesJson()}});
    if (path == "/api/backup/files") {
      const std::string folder = queryValue(target, "folder");
      if (auto unusable = unusablePathText(folder)) return faultReply(reply, *unusable);
      return jsonReply(reply, http::status::ok, {{"files", backupFiles(folder, dataFolder)}});
    }
  }
  // An unknown path is 404 whatever the method, and a known one with the wrong method is 405: GET
  // on "/api/backup/now" gets 405, as does DELETE on "/api/backup/files".
  const bool known = path == kBase || path == "/api/backup/places" || path == "/api/backup/files" ||
                     path == "/api/backup/open-data-folder" ||
                     std::find(kWithBody.begin(), kWithBody.end(), path) != kWithBody.end();
  if (!known) return setErrorReply(reply, http::status::not_found, "404 page not found");
  if (method != http::verb::post) return setErrorReply(reply, http::status::method_not_allowed, "method");

  if (path == "/api/backup/open-data-folder") {
    if (const auto ec = platform::openFolder(fs::absolute(dataFolder)))
      return setErrorReply(reply, http::status::internal_server_error, platform::errorText(ec));
    reply.result(http::status::no_content);
    return;
  }
  if (path == "/api/backup/restore-upload") {
    // The body here is the backup itself, so bodyObject is not used and its checks are made one by
    // one: 400 for a read error, 413 at the limit, then 422 for a full disk or 500 for another
    // spooling error.
    const BodyBytes& body = request.body();
    if (!body.readError.empty()) return setErrorReply(reply, http::status::bad_request, body.readError);
    if (body.reachedLimit)
      return setErrorReply(reply, http::status::payload_too_large,
                           "backup too large to send; choose it from the list of files found");
    if (body.spoolError) {
      const bool full = platform::faultOf(body.spoolError) == platform::Fault::Full;
      return faultReply(reply, {full ? BackupReason::Full : BackupReason::Failed,
                                "keep the backup sent: " + platform::errorText(body.spoolError)});
    }
    // The flag travels in the query because the body has no room for it. Anything but "1" means a
    // real restore.
    const bool checkOnly = queryValue(target, "check") == "1";
    // A large backup came to a scratch file; one in memory is taken as it is.
    if (const fs::path file = body.spooledFile(); !file.empty()) {
      return summaryReply(reply, checkOnly ? checkBackupFile(file) : restoreBackupFile(dataFolder, file), !checkOnly);
    }
    return restoreReply(reply, body.view(), checkOnly, dataFolder);
  }
  // From here on each action works on a JSON object. The upload must be dealt with above, or a
  // large backup would be parsed as a request.
  const auto body = bodyObject(request);
  if (!body) return setErrorReply(reply, http::status::bad_request, "invalid json");
  if (path == "/api/backup/check") {
    const auto folder = body->find("folder");
    if (folder == body->end() || !folder->is_string()) return setErrorReply(reply, http::status::bad_request, "folder");
    // The same two checks as in settingsReply, but nothing is stored; saving the folder later
    // checks it again, as the drive may be gone by then.
    if (auto unusable = unusablePathText(folder->get_ref<const std::string&>())) return faultReply(reply, *unusable);
    const fs::path chosen = pathFromUtf8(folder->get<std::string>());
    if (auto failed = checkBackupFolder(chosen, dataFolder)) return faultReply(reply, *failed);
    std::uint64_t free = 0, total = 0;
    // spaceOf returns an error, so `measured` is true when there was none. A folder whose space
    // cannot be measured is still accepted, with null for the free bytes.
    const bool measured = !platform::spaceOf(chosen, free, total);
    return jsonReply(reply, http::status::ok, {{"ok", true},
                                               {"folder", platform::utf8(chosen.lexically_normal())},
                                               {"freeBytes", measured ? Json(free) : Json(nullptr)}});
  }
  if (path == "/api/backup/settings") return settingsReply(reply, *body, dataFolder);
  if (path == "/api/backup/now") {
    // Waits while another backup runs, then makes its own. The status below is read afterwards and
    // so already shows this backup as the last.
    const auto result = backupNow(dataFolder);
    if (const auto* failed = std::get_if<BackupFault>(&result)) return faultReply(reply, *failed);
    const auto& written = std::get<BackupWritten>(result);
    return jsonReply(reply, http::status::ok,
                     {{"file", platform::utf8(written.file.filename())},
                      {"at", written.atMs},
                      {"bytes", written.bytes},
                      {"pictures", written.pictures},
                      {"missingPictures", written.missingPictures},
                      {"removed", written.removed.size()},
                      {"status", backupStatus(dataFolder, nowMs())}});
  }
  if (path == "/api/backup/restore") {
    const auto file = body->find("path");
    if (file == body->end() || !file->is_string()) return setErrorReply(reply, http::status::bad_request, "path");
    std::string bytes;
    if (auto failed = readBackupPath(file->get<std::string>(), bytes)) return faultReply(reply, *failed);
    // Without "check" the restore is carried out; a page that wants a preview has to send true.
    return restoreReply(reply, bytes, body->value("check", false), dataFolder);
  }
  if (path == "/api/backup/update-seen") {
    if (const auto error = updateBackupFile(dataFolder, [](Json& file) {
          // Where no update was noted the content stays as it is, and the reply is still 204, so
          // repeating the request does no harm.
          if (file.contains("update") && file["update"].is_object()) file["update"]["seen"] = true;
        }))
      return setErrorReply(reply, http::status::internal_server_error, *error);
    reply.result(http::status::no_content);
    return;
  }
  // Reached by a POST to a path that is only for reading, such as "/api/backup/places": it passes
  // the tests for known path and method but has no action.
  setErrorReply(reply, http::status::not_found, "404 page not found");
}

}  // namespace host
