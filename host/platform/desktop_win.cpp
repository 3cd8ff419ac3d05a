/*
 * Hands desktop chores to Windows' own programs: rundll32 opens an address in the default browser,
 * and PowerShell runs a script that makes the shortcut.
 */
#include "platform/platform.h"

namespace host::platform {

std::vector<fs::path> browserCandidates(const EnvLookup& env) { return installFolderCandidates(env); }

Launch defaultBrowserLaunch(std::string_view url) {
  return {L"rundll32", {L"url.dll,FileProtocolHandler", NativeString(url.begin(), url.end())}};
}

void createShortcut(const fs::path& target) {
  const fs::path profile = profileFolder(getEnv);
  if (profile.empty()) return;
  // Normalising also turns forward slashes into backslashes, and works on the text alone without
  // touching the disk.
  const fs::path shortcut = (profile / L"Desktop" / L"Quillvane Saw Mill.lnk").lexically_normal();
  const NativeString script =
      shortcutScript(shortcut.native(), target.native(), target.parent_path().native());
  (void)startProcess(L"powershell.exe",
                     {L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-Command", script},
                     /*wait=*/true);
}

}  // namespace host::platform
