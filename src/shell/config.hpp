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

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows from the top
};

// A waiting screen the shell draws natively from a window's first frame until
// the page has painted, so that the window shows its content before a web
// process could: on a background, a column centred in the window holding a
// row of a logo and a wordmark, a ring with one quarter marked, and a line of
// text. It repeats the page's own layout (CSS pixels), so that the page takes
// over without a visible change.
struct FirstFrame {
  std::uint32_t background = 0;  // 0xRRGGBB
  std::string font_family;       // a list, as in CSS
  // The logo at 1x, 2x …: the largest not above the window's scale is drawn.
  std::vector<Image> logo;
  double logo_size = 0;
  double logo_gap = 0;  // between the logo and the wordmark
  struct Run {
    std::string text;
    std::uint32_t rgba = 0;  // 0xRRGGBBAA
  };
  std::vector<Run> wordmark;
  double wordmark_size = 0;
  int wordmark_weight = 400;
  double wordmark_letter_spacing = 0;
  double row_gap = 0;  // below the logo row
  double ring_size = 0;
  double ring_width = 0;
  std::uint32_t ring_rgba = 0;  // the whole ring
  std::uint32_t mark_rgba = 0;  // its top quarter
  double text_gap = 0;          // above the text line
  std::string text;
  double text_size = 0;
  double text_min_height = 0;
  std::uint32_t text_rgba = 0;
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
  // Drawn by the compositor (GPU, or its software stand-in): for pages that
  // animate much. A small static page draws cheaper without it.
  bool composited = true;
  std::optional<FirstFrame> first_frame;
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
  std::vector<EmbeddedAsset> entries;                                  // every key, for listing and tests
  std::vector<std::string> global_script_hashes;                       // "'sha256-…'"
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
