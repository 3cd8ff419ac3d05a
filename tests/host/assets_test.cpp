#include "assets.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using testing_support::readFile;

// The embedded tree is the staged site byte for byte, sorted by name.
TEST(SiteAssets, MatchStagedSiteExactly) {
  const auto assets = host::siteAssets();
  ASSERT_FALSE(assets.empty());
  EXPECT_TRUE(std::is_sorted(assets.begin(), assets.end(),
                             [](auto& a, auto& b) { return a.name < b.name; }));
  for (const auto& a : assets) {
    SCOPED_TRACE(std::string(a.name));
    EXPECT_EQ(readFile(std::filesystem::path(SITE_DIR) / std::string(a.name)), a.bytes);
  }
}

}  // namespace
