#include "platform/platform.h"

#include <windows.h>

namespace host::platform {

namespace {

// Finds a bare program name in the folders of PATH only, as a shell would.
// CreateProcessW's own search would look in the program's folder and the
// current folder first, where a download folder could hold anything.
std::optional<fs::path> searchPath(const fs::path& name) {
  const auto path = getEnv("PATH");
  if (!path) return std::nullopt;
  std::vector<fs::path> names{name};
  if (!name.has_extension()) names.push_back(fs::path(name).concat(L".exe"));
  size_t start = 0;
  while (start <= path->size()) {
    size_t end = path->find(L';', start);
    if (end == NativeString::npos) end = path->size();
    const fs::path folder(path->substr(start, end - start));
    start = end + 1;
    if (!folder.is_absolute()) continue;
    for (const auto& n : names) {
      const fs::path candidate = folder / n;
      const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

std::error_code startProcess(const fs::path& program, const std::vector<NativeString>& args,
                             bool wait) {
  fs::path resolved = program;
  if (!program.has_parent_path()) {
    auto found = searchPath(program);
    if (!found) return {ERROR_FILE_NOT_FOUND, std::system_category()};
    resolved = *found;
  }
  std::vector<std::wstring> argv{resolved.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring commandLine = windowsCommandLine(argv);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handles are inherited: the child must not keep the host's socket.
  if (!::CreateProcessW(resolved.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  if (wait) ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {};
}

}  // namespace host::platform
