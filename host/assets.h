#pragma once
// The site compiled into the executable (generated assets.cpp).
#include <span>
#include <string_view>

namespace host {

struct Asset {
  std::string_view name;   // file name at the site's root, e.g. "app.html"
  std::string_view bytes;  // the file's exact bytes
};

// Every site file, sorted by name.
const std::span<const Asset> siteAssets();

}  // namespace host
