#pragma once
// What backups to a folder outside the data folder need from the system:
// the places a folder may be chosen on (other drives, removable media,
// cloud-synced folders in the profile), what an error means for the owner,
// the free space of a volume, local time, background priority, and opening
// a folder in the file manager. The backup's file operations themselves go
// through the file layer (platform.h), whose steps a test can observe.
// Windows and POSIX versions live in backup_places_win.cpp and
// backup_places_posix.cpp; cloudFolders is the same everywhere.

#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace host::platform {

struct BackupPlace {
  fs::path path;
  std::string label;  // the volume's label or the folder's name, UTF-8
  std::string kind;   // "usb", "fixed", "network", "cloud" or "mount"
  std::optional<std::uint64_t> freeBytes;
  std::optional<std::uint64_t> totalBytes;
};

// The places offered for backups: on Windows every ready drive but the
// system drive (its root), on POSIX the file systems mounted below /media,
// /run/media and /mnt; then the cloud-synced folders of the profile.
std::vector<BackupPlace> backupPlaces(const EnvLookup& env);

// The folders a cloud program keeps in sync that lie directly in the
// profile folder: "OneDrive" and "OneDrive - <organisation>", "Google
// Drive", "My Drive" and "Dropbox". Only folders that exist.
std::vector<BackupPlace> cloudFolders(const fs::path& profile);

// What an error of a file operation means for the owner choosing a folder.
enum class Fault { None, NotFound, ReadOnly, AccessDenied, Full, Other };
Fault faultOf(const std::error_code& ec);

// The free and total bytes of the volume that holds the folder.
std::error_code spaceOf(const fs::path& folder, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// A moment (milliseconds since 1970 UTC) on the local calendar and clock.
LocalTime localTime(std::int64_t unixMs);

// Makes the calling thread background work for the rest of its life: a
// low CPU priority and, where the system has one, a low disk priority, so
// the saves of the books go first. For threads of their own
// only (a lowered priority cannot always be raised again).
void becomeBackgroundThread();

// Shows the folder in the system's file manager (Explorer on Windows).
std::error_code openFolder(const fs::path& folder);

}  // namespace host::platform
