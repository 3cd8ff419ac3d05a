#pragma once
// Which browser shows the client, and how: an app-mode window of a
// Chromium-based browser when one is installed, else the default browser.

#include "platform/platform.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

namespace host {

// The four app-mode arguments for the URL.
std::vector<platform::NativeString> browserArguments(std::string_view url);

// The first candidate that exists, started with the app-mode arguments; if
// none exists, the platform's way to open a URL in the default browser.
platform::Launch chooseLaunch(const std::vector<std::filesystem::path>& candidates,
                              const std::function<bool(const std::filesystem::path&)>& exists,
                              std::string_view url);

// Starts one browser process for the URL, without waiting for it. Returns
// the reason when starting failed; no other candidate is tried then.
std::error_code openApp(std::string_view url);

}  // namespace host
