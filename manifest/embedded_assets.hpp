// The embedded web interface (generated at build time from the web build).
#pragma once

#include "shell/config.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevalon::manifest {

const shell::EmbeddedAsset* find_embedded_asset(std::string_view key);
std::span<const shell::EmbeddedAsset> embedded_assets();
const std::vector<std::string>& embedded_global_script_hashes();
const std::vector<std::pair<std::string, std::string>>& embedded_page_script_hashes();
const char* style_nonce_placeholder();
const char* script_nonce_placeholder();
// The 32x32 window and tray icon, 8-bit RGBA.
std::span<const std::uint8_t> tray_icon_rgba();
// The logo as the waiting screens show it (56 px), at 1x and 2x.
std::vector<shell::Image> waiting_logo();

// Assembles the record handed to build_app_manifest.
shell::EmbeddedAssetTable embedded_asset_table();

}  // namespace brevalon::manifest
