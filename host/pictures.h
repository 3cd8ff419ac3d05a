#pragma once
// Pictures kept beside the books: JPEG files in the data folder's
// "pictures" folder, each named by the SHA-256 of its bytes, so that the
// state document holds short names instead of the pictures themselves.

#include "http_types.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The path a picture is posted to, and the one its files are served below.
inline constexpr std::string_view kPictureUploadPath = "/api/pictures";
inline constexpr std::string_view kPicturePathPrefix = "/pictures/";
// The folder in the data folder, and the prefix of a name in a document.
inline constexpr std::string_view kPictureFolder = "pictures";
// A picture the client makes (960 pixels at most) is a few hundred
// kilobytes; anything much larger is no such picture.
inline constexpr std::size_t kPictureLimit = 4u * 1024 * 1024;

// True for exactly 64 lower-case hexadecimal digits followed by ".jpg".
bool isPictureFileName(std::string_view name);

// True when the bytes are one whole baseline or progressive JPEG stream:
// the start-of-image marker, well-formed marker segments up to the start of
// the scan, and the end-of-image marker as the last two bytes.
bool isJpeg(std::string_view bytes);

// Stores the bytes as pictures/<sha-256 hex>.jpg, atomically; bytes already
// stored are not written again. Gives the name as documents hold it
// ("pictures/<hex>.jpg"), or the failure's text.
struct StoredPicture {
  std::string name;
  std::optional<std::string> error;
};
StoredPicture storePicture(const std::filesystem::path& dataFolder, std::string_view bytes);

// POST /api/pictures: one JPEG in the body, answered with its name.
Reply pictureUpload(const Request& request, const std::filesystem::path& dataFolder);

// GET and HEAD of a path below /pictures/: the stored file of exactly such
// a name, or 404. `path` is the decoded path, before any cleaning.
Reply pictureFile(const Request& request, std::string_view path,
                  const std::filesystem::path& dataFolder);

// Adds every picture name ("pictures/<hex>.jpg") found in a document's text.
void collectPictureNames(std::string_view text, std::set<std::string>& names);

// Removes every stored picture that no name in `kept` refers to and that was
// not stored or posted again after `notBefore`: a picture posted just now
// belongs to a document that is still on its way.
void removeUnreferencedPictures(const std::filesystem::path& dataFolder,
                                const std::set<std::string>& kept,
                                std::filesystem::file_time_type notBefore);

// How long a picture is kept after its last upload although no document
// names it yet: the client posts a save's pictures before the save itself,
// and another window may prune meanwhile.
inline constexpr std::chrono::hours kUnnamedPictureGrace{24};

// Whether the pictures folder holds any file at all.
bool hasStoredPictures(const std::filesystem::path& dataFolder);

// What the kept versions name, remembered between prunings: a version's
// file never changes under its name, so each is read once in its life.
class PictureNamesOfVersions {
 public:
  // Removes the pictures that neither the current document nor any of the
  // versions' files names, sparing those posted within the grace time. A
  // version that cannot be read may name anything: then nothing goes.
  void removeNamedByNone(const std::filesystem::path& dataFolder, std::string_view currentDocument,
                         const std::vector<std::filesystem::path>& versionFiles);

 private:
  struct Scanned {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::set<std::string> names;
  };
  std::map<std::string, Scanned> scanned_;
};

// Removes temporary files that a crash left in the pictures folder.
void removeStrayPictureTemporaries(const std::filesystem::path& dataFolder);

}  // namespace host
