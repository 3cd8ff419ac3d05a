/*
 * Makes hard links and reads file facts through direct POSIX calls, keeping no state between
 * calls. A failed lookup yields false or nullopt, not an error.
 */
#include "platform/links.h"

#include "fault_injection.h"
#include "platform/file_events.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host::platform {

std::error_code linkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return {errno, std::generic_category()};
  if (auto* events = fileEvents()) events->linked(existing, link);
  if (faultOn(host::Fault::VersionLinkNotFlushed)) return {};
  // A bare file name has an empty parent, so the current folder is flushed instead.
  const std::filesystem::path folder = link.parent_path();
  return flushFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

bool isLink(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> fileIdentity(const std::filesystem::path& p) {
  struct stat st;
  // Follows links, unlike isLink, so a link yields its target's identity.
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  char text[128];
  std::snprintf(text, sizeof text, "%llx-%llx-%llx.%09ld-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(st.st_size));
  return text;
}

std::int64_t localDayNumber(std::int64_t unixMs) {
  // Rounds down, since division truncates toward zero: -1 ms gives second -1, not 0.
  const time_t seconds = static_cast<time_t>(unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0));
  struct tm local {};
  if (!::localtime_r(&seconds, &local)) return seconds / 86400;
  // Seconds east of UTC at that moment, daylight saving included.
  const std::int64_t shifted = static_cast<std::int64_t>(seconds) + local.tm_gmtoff;
  // Rounds down before 1970 too: -1 gives (-1 - 86399) / 86400 = day -1, and -86400 is still day
  // -1.
  return shifted >= 0 ? shifted / 86400 : (shifted - 86399) / 86400;
}

}  // namespace host::platform
