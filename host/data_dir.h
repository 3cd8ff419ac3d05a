#pragma once
#include "platform/platform.h"

#include <filesystem>

namespace host {

// The data folder for the given environment: LOCALAPPDATA, else the user's
// configuration folder, else the current folder, followed by "Quillvane"
// and "VadIdev", lexically cleaned. Creates nothing.
std::filesystem::path dataDirFrom(const platform::EnvLookup& env);

// The data folder of this process, worked out afresh on every call and
// created with its parents if missing. A failure to create it is not
// reported here; it shows up in the file operation that needs the folder.
std::filesystem::path dataDir();

}  // namespace host
