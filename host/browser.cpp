/*
 * Turns the client's URL into one started browser process. openApp takes the platform's candidates
 * in their order, chooseLaunch settles on a program and its arguments, and the platform starts
 * that without waiting.
 */
#include "browser.h"

namespace host {

namespace {

// Copies character by character, which is right for ASCII only: a multi-byte UTF-8 character would
// be split where native characters are wide.
platform::NativeString native(std::string_view ascii) {
  return platform::NativeString(ascii.begin(), ascii.end());
}

}  // namespace

std::vector<platform::NativeString> browserArguments(std::string_view url) {
  return {native("--app=") + native(url), native("--window-size=1280,800"),
          native("--window-position=80,50"), native("--no-first-run")};
}

platform::Launch chooseLaunch(const std::vector<std::filesystem::path>& candidates,
                              const std::function<bool(const std::filesystem::path&)>& exists,
                              std::string_view url) {
  for (const auto& candidate : candidates)
    if (exists(candidate)) return {candidate, browserArguments(url)};
  return platform::defaultBrowserLaunch(url);
}

std::error_code openApp(std::string_view url) {
  const auto launch =
      chooseLaunch(platform::browserCandidates(platform::getEnv), platform::exists, url);
  return platform::startProcess(launch.program, launch.args, /*wait=*/false);
}

}  // namespace host
