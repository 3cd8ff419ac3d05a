#include "pictures.h"

#include "document_store.h"
#include "platform/platform.h"
#include "sha256.h"
#include "static_handler.h"

#include <map>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHexDigits = 64;
constexpr std::string_view kExtension = ".jpg";

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

unsigned byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

fs::path pictureFolder(const fs::path& dataFolder) { return dataFolder / fs::path(kPictureFolder); }

// Finds the names that follow one spelling of the prefix.
void collectAfter(std::string_view text, std::string_view prefix, std::set<std::string>& names) {
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    const std::string_view file = text.substr(at + prefix.size(), kHexDigits + kExtension.size());
    if (isPictureFileName(file)) names.insert(std::string(kPictureFolder) + "/" + std::string(file));
  }
}

// Removes the regular files of the pictures folder that `unwanted` picks,
// after the folder has been read to its end.
template <class Pick>
void removePictureFiles(const fs::path& dataFolder, Pick unwanted) {
  std::vector<fs::path> doomed;
  std::error_code ec;
  fs::directory_iterator it(pictureFolder(dataFolder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && unwanted(*it, platform::utf8(it->path().filename())))
      doomed.push_back(it->path());
  }
  for (const auto& p : doomed) platform::removeFile(p, ec);
}

}  // namespace

bool isPictureFileName(std::string_view name) {
  if (name.size() != kHexDigits + kExtension.size()) return false;
  for (std::size_t i = 0; i < kHexDigits; ++i)
    if (!isLowerHex(name[i])) return false;
  return name.substr(kHexDigits) == kExtension;
}

bool isJpeg(std::string_view bytes) {
  const std::size_t size = bytes.size();
  if (size < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8) return false;
  if (byteAt(bytes, size - 2) != 0xFF || byteAt(bytes, size - 1) != 0xD9) return false;
  std::size_t at = 2;
  for (;;) {
    if (at >= size || byteAt(bytes, at) != 0xFF) return false;
    // A marker may be preceded by any number of fill bytes.
    while (at < size && byteAt(bytes, at) == 0xFF) ++at;
    if (at >= size) return false;
    const unsigned marker = byteAt(bytes, at++);
    // Markers without a segment: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // No second image start, and no end before a scan.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return false;
    if (at + 2 > size) return false;
    const std::size_t length = byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
    if (length < 2 || at + length > size) return false;
    // The scan's coded data runs to the end-of-image marker checked above.
    if (marker == 0xDA) return at + length <= size - 2;
    at += length;
  }
}

StoredPicture storePicture(const fs::path& dataFolder, std::string_view bytes) {
  const std::string file = sha256Hex(bytes) + std::string(kExtension);
  StoredPicture result{std::string(kPictureFolder) + "/" + file, std::nullopt};
  const fs::path folder = pictureFolder(dataFolder);
  const fs::path target = folder / fs::path(file);
  std::error_code ec;
  // The name is the content: a file of that name and size holds these bytes
  // already (files only ever appear whole, by a rename). Its time is moved
  // on, since the picture is wanted again by a document on its way.
  if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == bytes.size() && !ec) {
    fs::last_write_time(target, fs::file_time_type::clock::now(), ec);
    return result;
  }
  if (auto failed = platform::createFolders(folder)) {
    result.error = "create " + platform::utf8(folder) + ": " + platform::errorText(failed);
    return result;
  }
  result.error = replaceDocument(folder, file, bytes);
  return result;
}

Reply pictureUpload(const Request& request, const fs::path& dataFolder) {
  Reply reply{http::status::ok, request.version()};
  reply.set(http::field::cache_control, "no-store");
  if (request.method() != http::verb::post) {
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return reply;
  }
  const BodyBytes& body = request.body();
  if (!body.readError.empty()) {
    setErrorReply(reply, http::status::bad_request, body.readError);
    return reply;
  }
  if (body.reachedLimit || body.size() > kPictureLimit) {
    setErrorReply(reply, http::status::payload_too_large, "picture too large");
    return reply;
  }
  if (!isJpeg(body.view())) {
    setErrorReply(reply, http::status::bad_request, "not a jpeg picture");
    return reply;
  }
  const StoredPicture stored = storePicture(dataFolder, body.view());
  if (stored.error) {
    setErrorReply(reply, http::status::internal_server_error, *stored.error);
    return reply;
  }
  reply.set(http::field::content_type, "application/json");
  reply.body().own("{\"name\":\"" + stored.name + "\"}");
  return reply;
}

Reply pictureFile(const Request& request, std::string_view path, const fs::path& dataFolder) {
  Reply reply{http::status::ok, request.version()};
  const auto method = request.method();
  if (method != http::verb::get && method != http::verb::head) {
    reply.set(http::field::cache_control, "no-store");
    setErrorReply(reply, http::status::method_not_allowed, "method");
    return reply;
  }
  // Only names of exactly the stored form are looked up, so no request can
  // reach a file outside the pictures folder or any other kind of file.
  const std::string_view name = path.substr(std::min(path.size(), kPicturePathPrefix.size()));
  std::string bytes;
  if (path.substr(0, kPicturePathPrefix.size()) != kPicturePathPrefix || !isPictureFileName(name) ||
      platform::readWholeFile(pictureFolder(dataFolder) / fs::path(name), bytes)) {
    reply.set(http::field::cache_control, "no-cache");
    setErrorReply(reply, http::status::not_found, "404 page not found");
    return reply;
  }
  // The name is the content, so the file never changes under its name.
  reply.set(http::field::cache_control, "public, max-age=31536000, immutable");
  reply.set(http::field::content_type, "image/jpeg");
  if (const auto slice = selectRange(reply, request, bytes)) reply.body().own(std::string(*slice));
  return reply;
}

void collectPictureNames(std::string_view text, std::set<std::string>& names) {
  collectAfter(text, "pictures/", names);
  // A JSON writer may escape the slash.
  collectAfter(text, "pictures\\/", names);
}

void removeUnreferencedPictures(const fs::path& dataFolder, const std::set<std::string>& kept,
                                fs::file_time_type notBefore) {
  removePictureFiles(dataFolder, [&](const fs::directory_entry& entry, const std::string& file) {
    if (!isPictureFileName(file) || kept.count(std::string(kPictureFolder) + "/" + file)) return false;
    std::error_code ec;
    const auto written = entry.last_write_time(ec);
    return !ec && written < notBefore;
  });
}

bool hasStoredPictures(const fs::path& dataFolder) {
  std::error_code ec;
  fs::directory_iterator it(pictureFolder(dataFolder), ec);
  return !ec && it != fs::directory_iterator();
}

void PictureNamesOfVersions::removeNamedByNone(const fs::path& dataFolder, std::string_view currentDocument,
                                               const std::vector<fs::path>& versionFiles) {
  std::set<std::string> named;
  collectPictureNames(currentDocument, named);
  std::map<std::string, Scanned> seen;
  for (const auto& file : versionFiles) {
    const std::string key = platform::utf8(file);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto written = ec ? fs::file_time_type{} : fs::last_write_time(file, ec);
    if (ec) return;
    auto it = scanned_.find(key);
    if (it == scanned_.end() || it->second.size != size || it->second.written != written) {
      std::string bytes;
      if (platform::readWholeFile(file, bytes)) return;
      Scanned scanned{size, written, {}};
      collectPictureNames(bytes, scanned.names);
      it = scanned_.insert_or_assign(key, std::move(scanned)).first;
    }
    named.insert(it->second.names.begin(), it->second.names.end());
    seen.insert(*it);
  }
  // Forget versions that are gone.
  scanned_ = std::move(seen);
  removeUnreferencedPictures(dataFolder, named, fs::file_time_type::clock::now() - kUnnamedPictureGrace);
}

void removeStrayPictureTemporaries(const fs::path& dataFolder) {
  removePictureFiles(dataFolder, [](const fs::directory_entry&, const std::string& file) {
    const auto mark = file.find(".tmp-");
    return mark != std::string::npos && isPictureFileName(file.substr(0, mark));
  });
}

}  // namespace host
