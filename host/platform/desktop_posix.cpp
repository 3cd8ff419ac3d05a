#include "platform/platform.h"

namespace host::platform {

std::vector<fs::path> browserCandidates(const EnvLookup& env) { return searchPathCandidates(env); }

Launch defaultBrowserLaunch(std::string_view url) {
  return {"xdg-open", {NativeString(url)}};
}

void createShortcut(const fs::path& target) {
  const fs::path home = profileFolder(getEnv);
  if (home.empty()) return;
  // Like the Windows shortcut, the launcher goes to "Desktop" below the
  // profile folder, and only when that folder exists.
  const fs::path file = home / "Desktop" / "Quillvane Saw Mill.desktop";
  std::string_view step;
  (void)writeFileDurably(file, desktopEntry(target, target.parent_path()), CreateMode::Truncate,
                         FileKind::Executable, step);
}

}  // namespace host::platform
