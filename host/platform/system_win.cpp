/*
 * Gives the Windows answers about the host's own process, its user's folders and system error
 * texts. Wide strings from the system stay wide in paths and environment values, and only error
 * texts become UTF-8.
 */
#include "platform/platform.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

namespace host::platform {

int argumentCount(int) {
  // Counted from the full command line by the same rules Windows programs
  // use to split it; for an empty command line this gives the program alone.
  int count = 0;
  // Only the count is wanted, so the array is freed at once. If the split fails, count stays 0 and
  // becomes 1 below.
  if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) ::LocalFree(argv);
  return count < 1 ? 1 : count;
}

std::error_code executablePath(fs::path& out) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {static_cast<int>(::GetLastError()), std::system_category()};
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260 to
    // 520 to 1040, until the length is strictly smaller.
    if (n < buffer.size()) {
      buffer.resize(n);
      out = buffer;
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<NativeString> getEnv(const char* name) {
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* v = ::_wgetenv(wide.c_str());
  if (v == nullptr || *v == L'\0') return std::nullopt;
  return NativeString(v);
}

fs::path userConfigBase(const EnvLookup& env) {
  if (auto v = env("AppData")) return *v;
  return {};
}

fs::path profileFolder(const EnvLookup& env) {
  if (auto v = env("USERPROFILE")) return *v;
  return {};
}

fs::path installedExecutableName() { return L"TOVIN-SAWMILL.exe"; }

std::string errorText(const std::error_code& ec) {
  // Only system category values are Windows error codes that FormatMessageW can look up.
  if (ec.category() != std::system_category()) return ec.message();
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "system error " + std::to_string(ec.value());
  std::wstring message(text, n);
  ::LocalFree(text);
  // System messages usually end in a full stop and a line break; trimmed, the text fits inside a
  // longer sentence.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  return utf8(fs::path(message));
}

}  // namespace host::platform
