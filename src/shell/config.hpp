// The application configuration the shell runs with: identity, windows, tray,
// page security policy, embedded assets, access grants and service settings.
// Built once by the manifest before the event loop starts; read-only after.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // pre-release identifiers, empty for a release
  std::string build;
};

struct PackageInfo {
  std::string product_name;  // window titles and package name
  std::string version_text;
  SemVer version;
  std::string identifier;  // also names the data directory
  std::string authors;
  std::string description;
  std::string binary_name;
};

struct WindowConfig {
  std::string label;
  std::string page;  // path inside the embedded assets, e.g. "index.html"
  std::string title;
  bool create_at_start = true;
  bool visible = true;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> max_width, max_height;
  bool center = true;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool transparent = false;
  // 0xRRGGBB: what an opaque window shows before its page has painted.
  std::optional<std::uint32_t> background;
  bool always_on_top = false;
  bool focus = true;
  bool shadow = true;
  bool skip_taskbar = false;
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool drag_drop = true;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows from the top
};

struct TrayConfig {
  std::string id;
  Image icon;
  bool show_menu_on_left_click = true;
  bool icon_as_template = false;
  std::optional<std::string> title, tooltip;
};

// One embedded file: its path key and its brotli-compressed bytes.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// The embedded web interface with its exact-match index and its script hashes.
struct EmbeddedAssetTable {
  // Exact, case-sensitive lookup; nullptr when absent.
  std::function<const EmbeddedAsset*(std::string_view key)> find;
  std::vector<EmbeddedAsset> entries;  // every key, for listing and tests
  std::vector<std::string> global_script_hashes;  // "'sha256-…'"
  std::map<std::string, std::string, std::less<>> page_script_hashes;  // page key → hash
  std::string style_nonce_placeholder;
  std::string script_nonce_placeholder;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct SecurityConfig {
  std::vector<CspDirective> csp;
  bool dangerous_disable_asset_csp_modification = false;
  bool freeze_prototype = false;
};

// Access grants for "plugin:" calls.
struct GrantRecord {
  std::vector<std::string> windows;  // glob patterns over window labels
  std::vector<std::string> webviews;
  bool local_origin = true;  // pages served from the app's own origin
  std::optional<int> scope;  // index into GrantTables::scopes
};

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct GrantTables {
  std::map<std::string, std::vector<GrantRecord>, std::less<>> grants;
  std::map<int, ScopeEntry> scopes;
};

struct AppConfig {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  TrayConfig tray;
  Image window_icon;
  // Service settings keyed by service name ("deep-link", "updater").
  nlohmann::json plugins = nlohmann::json::object();
  GrantTables grants;
  EmbeddedAssetTable assets;
  std::string backend_url;  // https origin of the backend
};

}  // namespace brevalon::shell
