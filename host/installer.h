#pragma once
// Install mode: copy the running executable into the data folder, put a
// shortcut on the desktop, start the copy in run mode. Silent throughout.

#include <filesystem>
#include <system_error>

namespace host {

// Copies the file's bytes, creating the target's folder, and flushes the
// copy to disk before returning.
std::error_code copyFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether the running executable already is the installed one: both paths
// made absolute, cleaned, and compared without regard to letter case.
bool isInstalledCopy(const std::filesystem::path& running, const std::filesystem::path& installed);

void installAndRun();

}  // namespace host
