/*
 * Turns compiled-in constants, build settings and the generated web assets into the configuration
 * the shell starts from, or into an error if a check fails. build_app_manifest checks the backend
 * URL first, because the page security policy, the updater endpoint and the access grants are all
 * derived from it. It then parses the version, describes the two windows, checks the tray icon and
 * finally confirms that both pages are present. The asset table it takes can be assembled by
 * embedded_asset_table. Failures come back as a Result, so a caller gets either the whole
 * configuration or a message.
 */
#include "manifest/app_manifest.hpp"

#include "build_config.hpp"
#include "manifest/embedded_assets.hpp"

#include <charconv>

namespace brevalon::manifest {
namespace {

// The interface's background (its style sheet's --background): no light frame
// shows before the page has painted.
constexpr std::uint32_t kThemeBackground = 0x0b0a0a;

// The waiting screen of the pages (web/splash/waiting-screen.*), in CSS
// pixels, for the splash window's native first frame.
shell::FirstFrame waiting_screen() {
  shell::FirstFrame f;
  f.background = 0x0f0e0d;
  f.font_family = "ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, Segoe UI, Roboto, sans-serif";
  f.logo = waiting_logo();
  // The rem values here are multiples of 16 px: 3.5 x 16 = 56.
  f.logo_size = 56;  // 3.5rem
  f.logo_gap = 12;   // 0.75rem
  f.wordmark = {{"Breva", 0xffffffff}, {"lon", 0x22c55eff}};
  f.wordmark_size = 30;  // 1.875rem
  f.wordmark_weight = 700;
  // Relative to the wordmark's size, -0.025 x 30 = -0.75, so it has to change along with
  // wordmark_size.
  f.wordmark_letter_spacing = -0.75;  // -0.025em
  f.row_gap = 24;                     // 1.5rem
  f.ring_size = 40;                   // 2.5rem
  f.ring_width = 2;
  // Eight-digit colours carry the alpha in the last byte: 0x14 is 20, and 20 / 255 is about 0.08.
  // The background above has six digits and no alpha.
  f.ring_rgba = 0xffffff14;  // rgba(255,255,255,0.08)
  f.mark_rgba = 0x22c55eff;
  f.text_gap = 20;  // 1.25rem
  f.text = "Stream wird vorbereitet...";
  f.text_size = 14;          // 0.875rem
  f.text_min_height = 20;    // 1.25rem
  f.text_rgba = 0xffffff73;  // rgba(255,255,255,0.45)
  return f;
}

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.page = "index.html";
  w.title = kProductName;
  // Starts hidden while the splash window starts visible, so this window has to be shown
  // explicitly later on.
  w.visible = false;
  w.width = 1400;
  w.height = 900;
  w.min_width = 800;
  w.min_height = 600;
  w.resizable = true;
  w.decorations = true;
  w.background = kThemeBackground;
  // Without the compositor the page looks the same (it uses no backdrop
  // filters, 3D transforms or video) and its web process needs no GL: about
  // 100 MB less memory where the GL is drawn in software.
  w.composited = false;
  return w;
}

shell::WindowConfig splash_window() {
  shell::WindowConfig w;
  w.label = "splash";
  w.page = "splash.html";
  w.title = kProductName;
  w.visible = true;
  w.width = 400;
  w.height = 320;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  // A static page with one small animation: without the compositor it draws
  // with a fraction of the CPU and no GL at all.
  w.composited = false;
  w.first_frame = waiting_screen();
  return w;
}

std::vector<shell::CspDirective> content_security_policy(const std::string& backend) {
  const std::string font_css = build::kFontCssOrigin;
  const std::string font_files = build::kFontFileOrigin;
  const std::string wss = "wss://" + backend.substr(std::string_view("https://").size());
  return {
      {"default-src", {"'self'", "ipc:", "http://ipc.localhost"}},
      {"script-src", {"'self'", "'unsafe-inline'", font_css}},
      {"style-src", {"'self'", "'unsafe-inline'", font_css}},
      {"font-src", {"'self'", font_files, "data:"}},
      {"img-src", {"'self'", "data:", "blob:", "https:", "http:"}},
      {"media-src", {"'self'", "data:", "blob:", "https:", "http:"}},
      {"connect-src", {"'self'", "ipc:", "http://ipc.localhost", backend, wss}},
      {"frame-src", {"'self'", "https:", "http:"}},
  };
}

// Accepts "0" but not "01", an empty piece or a sign. The end pointer has to reach the end of the
// text, which rejects "1x", and a value too large for 64 bits fails through ec.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// The build part is cut off first because it may itself contain a dash. "1.2.3-rc.1+b-7" gives
// build "b-7", then pre "rc.1", and leaves "1.2.3" for the numbers. A plus or dash with nothing
// after it is an error; the text of the two suffixes is not checked further.
Result<shell::SemVer> parse_semver(std::string_view text) {
  shell::SemVer v;
  std::string_view rest = text;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (v.build.empty()) return make_error("invalid version: " + std::string(text));
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (v.pre.empty()) return make_error("invalid version: " + std::string(text));
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    std::string_view piece = i < 2 ? rest.substr(0, dot) : rest;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i]))
      return make_error("invalid version: " + std::string(text));
    if (i < 2) rest = rest.substr(dot + 1);
  }
  return v;
}

shell::EmbeddedAssetTable embedded_asset_table() {
  shell::EmbeddedAssetTable t;
  t.find = &find_embedded_asset;
  auto all = embedded_assets();
  t.entries.assign(all.begin(), all.end());
  t.global_script_hashes = embedded_global_script_hashes();
  for (const auto& [key, hash] : embedded_page_script_hashes()) t.page_script_hashes.emplace(key, hash);
  t.style_nonce_placeholder = style_nonce_placeholder();
  t.script_nonce_placeholder = script_nonce_placeholder();
  return t;
}

Result<shell::AppConfig> build_app_manifest(shell::EmbeddedAssetTable assets) {
  shell::AppConfig c;
  c.backend_url = build::kBackendUrl;
  if (!c.backend_url.starts_with("https://") || c.backend_url.size() <= 8 || c.backend_url.back() == '/')
    return make_error("the backend base URL is not an https origin: " + c.backend_url);

  c.package.product_name = kProductName;
  c.package.version_text = build::kVersion;
  auto version = parse_semver(c.package.version_text);
  if (!version) return make_error(version.error());
  c.package.version = version.value();
  c.package.identifier = kIdentifier;
  c.package.authors = "Brevalon Team";
  c.package.description = "Brevalon App";
  c.package.binary_name = "brevalon-desktop";

  c.windows = {main_window(), splash_window()};
  c.security.csp = content_security_policy(c.backend_url);

  auto rgba = tray_icon_rgba();
  // Four bytes per pixel make 4096 bytes. The size is checked before the bytes are copied into an
  // image that declares itself 32 by 32.
  if (rgba.size() != 32 * 32 * 4) return make_error("the tray icon is not a 32x32 RGBA image");
  shell::Image icon{32, 32, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
  c.tray.id = "main";
  c.tray.icon = icon;
  c.tray.show_menu_on_left_click = true;
  c.tray.icon_as_template = false;
  c.window_icon = icon;

  c.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {kDeepLinkScheme}}}}}},
      {"updater", {{"endpoints", {c.backend_url + "/api/desktop/latest.json"}}, {"pubkey", build::kUpdaterPubkey}}},
  };
  c.grants = build_grant_tables(c.backend_url);

  // Asset keys start with a slash, while the windows name the same pages without one. The lookup
  // function is tested for null before it is called, and all this must precede the move of assets
  // below.
  if (!assets.find || !assets.find("/index.html") || !assets.find("/splash.html"))
    return make_error("the embedded web interface lacks its pages");
  c.assets = std::move(assets);
  return c;
}

}  // namespace brevalon::manifest
