/*
 * Finds cloud-synced folders by comparing the names of the profile's direct subfolders with a
 * fixed list, then asks spaceOf for their sizes.
 */
#include "platform/backup_places.h"

namespace host::platform {

std::vector<BackupPlace> cloudFolders(const fs::path& profile) {
  std::vector<BackupPlace> out;
  std::error_code ec;
  for (fs::directory_iterator it(profile, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, which ends the loop: an entry that cannot be examined is skipped and the
    // listing goes on.
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    const std::string name = utf8(it->path().filename());
    const bool cloud = name == "OneDrive" || name.rfind("OneDrive - ", 0) == 0 || name == "Google Drive" ||
                       name == "My Drive" || name == "Dropbox";
    if (!cloud) continue;
    BackupPlace place;
    place.path = it->path();
    place.label = name;
    place.kind = "cloud";
    std::uint64_t free = 0, total = 0;
    // An empty error code means success; otherwise the place is still listed, with both sizes
    // unset.
    if (!spaceOf(place.path, free, total)) {
      place.freeBytes = free;
      place.totalBytes = total;
    }
    out.push_back(std::move(place));
  }
  return out;
}

}  // namespace host::platform
