/*
 * Lists the drives and cloud folders that can take a backup on Windows, with the same companion
 * services for faults, space, time, priority and opening a folder. The listing goes through the
 * drive letters, leaves out the system drive, sorts the rest by drive type and bus, and adds label
 * and size before the cloud folders follow. The error mode it changes belongs to the whole process
 * and is put back once the drives are done.
 */
#include "platform/backup_places.h"

#include <windows.h>
#include <winioctl.h>

namespace host::platform {

namespace {

std::string utf8Of(const std::wstring& text) { return utf8(fs::path(text)); }

// Whether the drive sits on a USB bus: external disks report themselves as
// fixed drives, yet the owner knows them as his USB drive.
bool onUsb(wchar_t letter) {
  // For E this gives \\.\E: without a trailing backslash, which names the volume device; with one
  // it would name the root folder.
  const std::wstring device = std::wstring(L"\\\\.\\") + letter + L":";
  // Zero access rights are enough to query device properties, so this needs no right to read or
  // write the raw volume.
  HANDLE h = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // The descriptor has a variable-length tail, hence a buffer larger than the struct; the
  // alignment lets the bytes be read as that struct below.
  alignas(8) unsigned char buffer[1024] = {};
  DWORD got = 0;
  const BOOL ok = ::DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer, sizeof buffer, &got, nullptr);
  ::CloseHandle(h);
  // BusType is read only when the whole fixed part of the descriptor came back. Any failure counts
  // as not USB, so the drive is then listed as "fixed".
  if (!ok || got < sizeof(STORAGE_DEVICE_DESCRIPTOR)) return false;
  return reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer)->BusType == BusTypeUsb;
}

}  // namespace

std::vector<BackupPlace> backupPlaces(const EnvLookup& env) {
  std::vector<BackupPlace> out;
  // A drive without its medium must not bring up the system's "insert a
  // disk" box.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::wstring system = L"C:";
  // Only the letter and colon are kept; an unset or shorter value leaves C: as the system drive.
  if (auto value = env("SystemDrive"); value && value->size() >= 2) system = value->substr(0, 2);
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    const wchar_t letter = static_cast<wchar_t>(L'A' + i);
    if (::towupper(system[0]) == letter) continue;
    const std::wstring root = std::wstring(1, letter) + L":\\";
    const UINT type = ::GetDriveTypeW(root.c_str());
    const char* kind = nullptr;
    switch (type) {
      case DRIVE_REMOVABLE: kind = "usb"; break;
      case DRIVE_FIXED: kind = onUsb(letter) ? "usb" : "fixed"; break;
      case DRIVE_REMOTE: kind = "network"; break;
      default: continue;  // optical drives, RAM disks, unknown
    }
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
      continue;  // not ready: a card reader without a card
    BackupPlace place;
    place.path = root;
    place.label = utf8Of(label);
    place.kind = kind;
    std::uint64_t free = 0, total = 0;
    // False means success here. A drive whose space cannot be read stays in the list without
    // sizes.
    if (!spaceOf(root, free, total)) {
      place.freeBytes = free;
      place.totalBytes = total;
    }
    out.push_back(std::move(place));
  }
  ::SetErrorMode(previous);
  const fs::path profile = profileFolder(env);
  if (!profile.empty())
    for (auto& place : cloudFolders(profile)) out.push_back(std::move(place));
  return out;
}

// Windows codes are matched by their raw value first, and that switch returns on every path. Only
// codes of other categories, such as those from make_error_code, reach the portable comparisons
// below.
Fault faultOf(const std::error_code& ec) {
  if (!ec) return Fault::None;
  if (ec.category() == std::system_category()) {
    switch (ec.value()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_NOT_READY:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_DEV_NOT_EXIST:
      case ERROR_NETNAME_DELETED:
      case ERROR_DIRECTORY:
        return Fault::NotFound;
      case ERROR_WRITE_PROTECT:
        return Fault::ReadOnly;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
      case ERROR_NETWORK_ACCESS_DENIED:
        return Fault::AccessDenied;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
      case ERROR_FILE_TOO_LARGE:
        return Fault::Full;
      default:
        return Fault::Other;
    }
  }
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return Fault::NotFound;
  if (ec == std::errc::read_only_file_system) return Fault::ReadOnly;
  if (ec == std::errc::permission_denied) return Fault::AccessDenied;
  if (ec == std::errc::no_space_on_device) return Fault::Full;
  return Fault::Other;
}

std::error_code spaceOf(const fs::path& folder, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
  ULARGE_INTEGER available{}, total{};
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, nullptr))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  // The first figure is what the calling user may still write, which a disk quota can make smaller
  // than the free space of the volume.
  freeBytes = available.QuadPart;
  totalBytes = total.QuadPart;
  return {};
}

LocalTime localTime(std::int64_t unixMs) {
  // 100-nanosecond ticks since 1601.
  const std::uint64_t ticks = static_cast<std::uint64_t>(unixMs + 11644473600000LL) * 10000ULL;
  // FILETIME holds the 64-bit count as two 32-bit halves. For unixMs 0 the count is
  // 116444736000000000, which is 1 January 1970.
  FILETIME utc{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME u{}, local{};
  // The null argument selects the current time zone. If only that conversion fails, the result is
  // UTC; if the first one fails, u is still zeroed and so is every field returned.
  if (!::FileTimeToSystemTime(&utc, &u) || !::SystemTimeToTzSpecificLocalTime(nullptr, &u, &local)) local = u;
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// Must be called on the thread that is to be slowed, since both calls act on the current thread.
// The plain lowest priority is the fallback when background mode is refused.
void becomeBackgroundThread() {
  // Background mode lowers the thread's CPU, disk and memory priority.
  if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

std::error_code openFolder(const fs::path& folder) {
  return startProcess(L"explorer.exe", {folder.native()}, /*wait=*/false);
}

}  // namespace host::platform
