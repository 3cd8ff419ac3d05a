/*
 * Works out the data folder from the environment and, for this process, creates it.
 */
#include "data_dir.h"

namespace host {

std::filesystem::path dataDirFrom(const platform::EnvLookup& env) {
  std::filesystem::path base;
  if (auto local = env("LOCALAPPDATA")) base = *local;
  // A variable set to nothing leaves the base empty, just like a missing one.
  if (base.empty()) base = platform::userConfigBase(env);
  if (base.empty()) base = ".";
  return (base / "Quillvane" / "VadIdev").lexically_normal();
}

std::filesystem::path dataDir() {
  std::filesystem::path dir = dataDirFrom(platform::getEnv);
  (void)platform::createFolders(dir);
  return dir;
}

}  // namespace host
