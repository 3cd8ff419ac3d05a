/*
 * Answers what the host asks about its own process and user on a system with /proc; the folder
 * lookups read variables only through the EnvLookup they are given and return an empty path when
 * none helps.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace host::platform {

int argumentCount(int argc) { return argc < 1 ? 1 : argc; }

std::error_code executablePath(fs::path& out) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ec;
  out = std::move(p);
  return {};
}

std::optional<NativeString> getEnv(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so no path gets built on an empty base.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return NativeString(v);
}

fs::path userConfigBase(const EnvLookup& env) {
  // Relative values of XDG_CONFIG_HOME are invalid and ignored, as the base
  // directory rules say.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return *xdg;
  if (auto home = env("HOME")) return fs::path(*home) / ".config";
  return {};
}

fs::path profileFolder(const EnvLookup& env) {
  if (auto home = env("HOME")) return *home;
  return {};
}

fs::path installedExecutableName() { return "TOVIN-SAWMILL"; }

std::string errorText(const std::error_code& ec) { return ec.message(); }

}  // namespace host::platform
