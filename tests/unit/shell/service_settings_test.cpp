/*
 * Builds the app manifest from the embedded assets and checks the parts that services read from
 * it: the updater's endpoint and key, and the grant tables.
 */
#include "build_config.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"
#include "shell/services/minisign.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brevalon;

TEST(ServiceSettings, TheUpdaterGetsItsEndpointAndAUsableKey) {
  auto config = manifest::build_app_manifest(manifest::embedded_asset_table());
  ASSERT_TRUE(config) << config.error();
  const auto& updater = config->plugins.at("updater");
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array({std::string(build::kBackendUrl) + "/api/desktop/latest.json"}));
  // The length is that of the encoded text; parsing below checks that it really decodes to a key.
  const std::string key = updater.at("pubkey").get<std::string>();
  EXPECT_EQ(key.size(), 152u);
  // A key the updater cannot read would stop the program at start.
  auto parsed = shell::minisign::parse_public_key(key);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(config->grants.grants.size(), 126u);
}

}  // namespace
