// Rules that the Windows and POSIX layers use, written without any system
// call so they are tested on every platform.
#include "platform/platform.h"

#include <array>

namespace host::platform {

namespace {

fs::path joinClean(const NativeString& base, std::initializer_list<const char*> parts) {
  fs::path p(base);
  for (const char* part : parts) p /= part;
  return p.lexically_normal();
}

}  // namespace

std::vector<fs::path> installFolderCandidates(const EnvLookup& env) {
  struct Row {
    const char* variable;
    std::initializer_list<const char*> parts;
  };
  static const std::array<Row, 5> rows{{
      {"ProgramFiles", {"Microsoft", "Edge", "Application", "msedge.exe"}},
      {"ProgramFiles(x86)", {"Microsoft", "Edge", "Application", "msedge.exe"}},
      {"ProgramFiles", {"Google", "Chrome", "Application", "chrome.exe"}},
      {"ProgramFiles(x86)", {"Google", "Chrome", "Application", "chrome.exe"}},
      {"LOCALAPPDATA", {"Google", "Chrome", "Application", "chrome.exe"}},
  }};
  // Each variable is read once per building of the list.
  const auto programFiles = env("ProgramFiles");
  const auto programFilesX86 = env("ProgramFiles(x86)");
  const auto localAppData = env("LOCALAPPDATA");
  auto value = [&](std::string_view name) -> const std::optional<NativeString>& {
    if (name == "ProgramFiles") return programFiles;
    if (name == "ProgramFiles(x86)") return programFilesX86;
    return localAppData;
  };
  std::vector<fs::path> out;
  for (const auto& row : rows) {
    const auto& base = value(row.variable);
    // An unset variable would leave a relative path that names a folder below
    // wherever the host happens to run; such a candidate is left out.
    if (!base) continue;
    fs::path p = joinClean(*base, row.parts);
    const NativeString& s = p.native();
    // A network path or one from the root of the current drive is never
    // started: a browser there is not the user's installed one.
    if (s.empty() || s.front() == '\\') continue;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<fs::path> searchPathCandidates(const EnvLookup& env) {
  static const std::array<const char*, 5> names{"chromium", "chromium-browser", "google-chrome",
                                                "google-chrome-stable", "microsoft-edge"};
  std::vector<fs::path> folders;
  if (auto path = env("PATH")) {
    NativeString rest = *path;
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(':', start);
      if (end == NativeString::npos) end = rest.size();
      fs::path folder(rest.substr(start, end - start));
      // Relative entries would find programs by the current folder.
      if (folder.is_absolute()) folders.push_back(folder);
      start = end + 1;
    }
  }
  std::vector<fs::path> out;
  for (const char* name : names)
    for (const auto& folder : folders) out.push_back((folder / name).lexically_normal());
  return out;
}

std::wstring quoteWindowsArgument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so it still closes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring windowsCommandLine(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const auto& a : argv) {
    if (!line.empty()) line.push_back(L' ');
    line += quoteWindowsArgument(a);
  }
  return line;
}

namespace {

// PowerShell reads the typographic single quotes as quotes too, so they are
// doubled like the plain one (a user name such as O’Brien must not end the
// string early). One overload per platform's native string, so one of the
// two is unused on each.
[[maybe_unused]] bool isQuoteAt(const std::wstring& s, size_t i, size_t& len) {
  len = 1;
  wchar_t c = s[i];
  return c == L'\'' || (c >= 0x2018 && c <= 0x201B);
}
[[maybe_unused]] bool isQuoteAt(const std::string& s, size_t i, size_t& len) {
  len = 1;
  if (s[i] == '\'') return true;
  if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
      static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char c = static_cast<unsigned char>(s[i + 2]);
    if (c >= 0x98 && c <= 0x9B) {
      len = 3;
      return true;
    }
  }
  return false;
}

NativeString doubleQuotes(const NativeString& s) {
  NativeString out;
  for (size_t i = 0; i < s.size();) {
    size_t len;
    if (isQuoteAt(s, i, len)) out.append(s, i, len);
    out.append(s, i, len);
    i += len;
  }
  return out;
}

NativeString native(std::string_view ascii) { return NativeString(ascii.begin(), ascii.end()); }

}  // namespace

NativeString shortcutScript(const NativeString& shortcutPath, const NativeString& target,
                            const NativeString& workingFolder) {
  return native("$W=New-Object -ComObject WScript.Shell; $S=$W.CreateShortcut('") +
         doubleQuotes(shortcutPath) + native("'); $S.TargetPath='") + doubleQuotes(target) +
         native("'; $S.Arguments='--run'; $S.WorkingDirectory='") + doubleQuotes(workingFolder) +
         native("'; $S.Description='Quillvane Saw Mill Management'; $S.Save()");
}

namespace {

// A value of the desktop entry "string" type: backslash and control
// characters escaped.
std::string desktopString(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// One argument of an Exec line: double-quoted with its reserved characters
// escaped, then escaped again as a string value, with '%' doubled so it is
// no field code.
std::string execArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string out;
  for (char c : desktopString(quoted)) {
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string desktopEntry(const fs::path& target, const fs::path& workingFolder) {
  const std::string t = utf8(target);
  const std::string w = utf8(workingFolder);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Quillvane Saw Mill\n"
         "Comment=Quillvane Saw Mill Management\n"
         "Exec=" + execArgument(t) + " --run\n"
         "Path=" + desktopString(w) + "\n"
         "Terminal=false\n";
}

std::string utf8(const fs::path& p) {
  // A Windows name with a lone surrogate has no UTF-8 form; a message about
  // it must not throw.
  try {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
  } catch (...) {
    return "?";
  }
}

}  // namespace host::platform
