#include "platform/links.h"

#include <windows.h>

#include <cstdio>

namespace host::platform {

std::error_code linkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  // NTFS records the new name in its journal; there is no folder to flush.
  if (!::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  return {};
}

std::optional<std::string> fileIdentity(const std::filesystem::path& p) {
  // Full sharing, as for every read: a look at the file never makes a
  // concurrent save's rename fail.
  const HANDLE file = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  char text[128];
  std::snprintf(text, sizeof text, "%lx-%lx%08lx-%lx%08lx-%lx%08lx", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow, info.ftLastWriteTime.dwHighDateTime,
                info.ftLastWriteTime.dwLowDateTime, info.nFileSizeHigh, info.nFileSizeLow);
  return text;
}

std::int64_t localDayNumber(std::int64_t unixMs) {
  // 100 ns steps since 1601-01-01, the epoch of Windows file times.
  const std::int64_t ticks = (unixMs + 11644473600000LL) * 10000;
  FILETIME utcTime{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  FILETIME localTime{};
  if (!::FileTimeToSystemTime(&utcTime, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &localTime))
    return unixMs / 86400000;
  const std::int64_t localTicks =
      (static_cast<std::int64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
  return (localTicks / 10000 - 11644473600000LL) / 86400000;
}

bool isLink(const std::filesystem::path& p) {
  const DWORD attributes = ::GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace host::platform
