#include "installer.h"

#include "backup.h"
#include "data_dir.h"
#include "document_store.h"
#include "platform/platform.h"

namespace host {

namespace fs = std::filesystem;

std::error_code copyFile(const fs::path& source, const fs::path& target) {
  std::string bytes;
  if (auto ec = platform::readWholeFile(source, bytes)) return ec;
  if (auto ec = platform::createFolders(target.parent_path())) return ec;
  // Through a temporary file renamed into place: an install that is cut
  // short leaves the old program or none, never half of one.
  std::string_view step;
  return replaceWholeFile(target, bytes, platform::FileKind::Executable, step);
}

bool isInstalledCopy(const fs::path& running, const fs::path& installed) {
  // Made absolute first: with a relative data folder the two names of one
  // file would otherwise differ, and the copy would truncate the very file
  // it reads from.
  std::error_code ec;
  const fs::path a = fs::absolute(running, ec).lexically_normal();
  const fs::path b = fs::absolute(installed, ec).lexically_normal();
  return platform::pathsEqualIgnoringCase(a, b);
}

void installAndRun() {
  fs::path running;
  if (platform::executablePath(running)) return;
  const fs::path folder = dataDir();
  std::error_code ec;
  const fs::path target = fs::absolute(folder / platform::installedExecutableName(), ec);
  if (ec) return;
  if (!isInstalledCopy(running, target)) {
    // Another program is about to take the installed one's place: the
    // books are kept first, as a version and in the backup folder.
    std::string now, before;
    if (!platform::readWholeFile(target, before) && !platform::readWholeFile(running, now) && now != before)
      keepBooksBeforeUpdate(folder);
    if (copyFile(running, target)) return;
  }
  platform::createShortcut(target);
  (void)platform::startProcess(target, {platform::NativeString{'-', '-', 'r', 'u', 'n'}},
                               /*wait=*/false);
}

}  // namespace host
