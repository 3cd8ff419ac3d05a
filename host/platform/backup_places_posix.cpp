/*
 * Lists the mounted volumes and cloud folders that can take a backup, and supplies small system
 * services beside that list: sorting errors into faults, measuring space, local time, a lower
 * thread priority and opening a folder. The listing walks fixed mount folders, keeps the mount
 * points and sizes each through spaceOf. The functions keep no state between calls.
 */
#include "platform/backup_places.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace host::platform {

namespace {

// A folder that is the root of a file system of its own: its device
// differs from its parent's.
bool isMountPoint(const fs::path& p) {
  struct stat self, parent;
  // lstat does not follow a link, so a symlink to a mounted volume is refused here.
  if (::lstat(p.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (::stat(p.parent_path().c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev;
}

void addMount(std::vector<BackupPlace>& out, const fs::path& p, const char* kind) {
  if (!isMountPoint(p)) return;
  BackupPlace place;
  place.path = p;
  place.label = p.filename().string();
  place.kind = kind;
  std::uint64_t free = 0, total = 0;
  // An error_code is true on failure, so the sizes are filled in only when spaceOf succeeded; a
  // volume that cannot be measured is still listed.
  if (!spaceOf(p, free, total)) {
    place.freeBytes = free;
    place.totalBytes = total;
  }
  out.push_back(std::move(place));
}

// The folders directly below `base`, and with `depth` 2 the folders below
// those (/media/<user>/<label>).
void addMountsBelow(std::vector<BackupPlace>& out, const fs::path& base, int depth, const char* kind) {
  std::error_code ec;
  // A base that is missing or unreadable yields no entries. An error on one entry does not end the
  // walk, because increment sets ec afresh.
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    // A mount point is added and not searched further. With depth 2, /media/user on the parent's
    // device is entered with depth 1, and /media/user/disk is added if it is a mount.
    if (isMountPoint(it->path())) addMount(out, it->path(), kind);
    else if (depth > 1) addMountsBelow(out, it->path(), depth - 1, kind);
  }
}

}  // namespace

std::vector<BackupPlace> backupPlaces(const EnvLookup& env) {
  std::vector<BackupPlace> out;
  addMountsBelow(out, "/media", 2, "usb");
  addMountsBelow(out, "/run/media", 2, "usb");
  addMountsBelow(out, "/mnt", 1, "mount");
  const fs::path profile = profileFolder(env);
  if (!profile.empty())
    for (auto& place : cloudFolders(profile)) out.push_back(std::move(place));
  return out;
}

Fault faultOf(const std::error_code& ec) {
  if (!ec) return Fault::None;
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
      ec == std::errc::no_such_device || ec.value() == ENXIO || ec.value() == ESTALE)
    return Fault::NotFound;
  if (ec == std::errc::read_only_file_system) return Fault::ReadOnly;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return Fault::AccessDenied;
  if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT || ec == std::errc::file_too_large)
    return Fault::Full;
  return Fault::Other;
}

std::error_code spaceOf(const fs::path& folder, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
  struct statvfs vfs;
  if (::statvfs(folder.c_str(), &vfs) != 0) return {errno, std::generic_category()};
  // Counts the blocks open to unprivileged users, in units of f_frsize; widening first keeps the
  // product in 64 bits. On failure both outputs stay untouched.
  freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return {};
}

LocalTime localTime(std::int64_t unixMs) {
  // Division truncates towards zero, so a negative remainder takes one second off: -1500 ms gives
  // -1 - 1 = -2.
  const time_t seconds = static_cast<time_t>(unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0));
  struct tm local {};
  if (!::localtime_r(&seconds, &local)) ::gmtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void becomeBackgroundThread() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // Low, not the lowest: on a busy machine the idle class could starve the
  // backup for good.
  (void)::setpriority(PRIO_PROCESS, tid, 10);
#ifdef SYS_ioprio_set
  // IOPRIO_WHO_PROCESS, best effort at its lowest level (7).
  (void)::syscall(SYS_ioprio_set, 1, static_cast<int>(tid), (2 << 13) | 7);
#endif
}

std::error_code openFolder(const fs::path& folder) {
  return startProcess("xdg-open", {folder.native()}, /*wait=*/false);
}

}  // namespace host::platform
