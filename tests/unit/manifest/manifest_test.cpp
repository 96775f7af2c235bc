/*
 * Checks the application's built-in description and the web interface embedded with it. One shared
 * configuration is built from the embedded asset table, and the tests compare its identity,
 * windows, tray and security policy with fixed values. The asset tests then follow a request from
 * its URI through the key lookup to the served body and headers. Script hashes are computed again
 * from the served bytes, since the policy only lets the pages work if its hashes match exactly
 * what is delivered.
 */
#include "build_config.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <regex>
#include <set>

namespace {

using namespace brevalon;

// The static is built on first use and shared by the tests, so references and pointers into its
// asset table stay valid. If the build fails, the exception fails the calling test and leaves the
// static unset, and the next caller tries again.
const shell::AppConfig& config() {
  static const shell::AppConfig c = [] {
    auto r = manifest::build_app_manifest(manifest::embedded_asset_table());
    if (!r) throw std::runtime_error(r.error());
    return std::move(r.value());
  }();
  return c;
}

TEST(Manifest, Identity) {
  const auto& p = config().package;
  EXPECT_EQ(p.product_name, "Brevalon");
  // The text and its parsed parts are checked separately: 0.0.2 must give 0, 0 and 2. A version
  // change has to be made in each of these lines.
  EXPECT_EQ(p.version_text, "0.0.2");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 0u);
  EXPECT_EQ(p.version.patch, 2u);
  EXPECT_EQ(p.identifier, "com.brevalon.desktop");
  EXPECT_EQ(p.binary_name, "brevalon-desktop");
}

TEST(Manifest, Windows) {
  const auto& w = config().windows;
  // Fatal on a wrong count, because the lines below index both windows. Their order matters too:
  // main first, then splash.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].label, "main");
  EXPECT_EQ(w[0].page, "index.html");
  EXPECT_EQ(w[0].title, "Brevalon");
  // The main window starts hidden and the splash visible; the start-up health check reveals the
  // main one later.
  EXPECT_FALSE(w[0].visible);
  EXPECT_EQ(w[0].width, 1400);
  EXPECT_EQ(w[0].height, 900);
  EXPECT_EQ(w[0].min_width, 800);
  EXPECT_EQ(w[0].min_height, 600);
  EXPECT_FALSE(w[0].max_width.has_value());
  EXPECT_TRUE(w[0].center && w[0].resizable && w[0].decorations);
  EXPECT_FALSE(w[0].transparent || w[0].always_on_top);

  EXPECT_EQ(w[1].label, "splash");
  EXPECT_EQ(w[1].page, "splash.html");
  EXPECT_EQ(w[1].title, "Brevalon");
  EXPECT_TRUE(w[1].visible);
  EXPECT_EQ(w[1].width, 400);
  EXPECT_EQ(w[1].height, 320);
  EXPECT_FALSE(w[1].min_width.has_value());
  EXPECT_TRUE(w[1].center && w[1].transparent && w[1].always_on_top);
  EXPECT_FALSE(w[1].resizable || w[1].decorations);
}

TEST(Manifest, TrayAndServices) {
  const auto& c = config();
  EXPECT_EQ(c.tray.id, "main");
  EXPECT_EQ(c.tray.icon.width, 32);
  // Four bytes for each pixel: 4096 / 4 / 32 gives 32 rows, so this also fixes the icon's height.
  EXPECT_EQ(c.tray.icon.rgba.size(), 4096u);
  EXPECT_TRUE(c.tray.show_menu_on_left_click);
  EXPECT_FALSE(c.tray.icon_as_template);
  EXPECT_EQ(c.plugins["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"brevlon"}));
  EXPECT_EQ(c.plugins["updater"]["endpoints"][0], std::string(build::kBackendUrl) + "/api/desktop/latest.json");
  EXPECT_EQ(c.plugins["updater"]["pubkey"].get<std::string>().size(), 152u);
}

TEST(Manifest, PolicyNamesTheBackendAndTheFontHosts) {
  std::vector<std::string> names;
  // Directive order is checked because the sources of connect-src are picked by position below,
  // index 6 being the seventh name.
  for (const auto& d : config().security.csp) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "font-src", "img-src",
                                             "media-src", "connect-src", "frame-src"}));
  const std::string backend = build::kBackendUrl;
  const auto& connect = config().security.csp[6].sources;
  EXPECT_EQ(connect, (std::vector<std::string>{"'self'", "ipc:", "http://ipc.localhost", backend,
                                               "wss://" + backend.substr(8)}));
}

TEST(Semver, Parsing) {
  // The pre-release and build parts come back without their leading "-" and "+". The refused texts
  // below have too few or too many numbers, a leading zero, letters, or a "-" with nothing after
  // it.
  auto v = manifest::parse_semver("31.0.0-beta1+abc");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 31u);
  EXPECT_EQ(v->pre, "beta1");
  EXPECT_EQ(v->build, "abc");
  for (const char* bad : {"", "1", "1.2", "01.2.3", "1.2.3-", "a.b.c", "1.2.3.4"})
    EXPECT_FALSE(manifest::parse_semver(bad).ok()) << bad;
}

// --- the embedded web interface ---------------------------------------------

TEST(EmbeddedAssets, LookupFallbacks) {
  // The path is looked up without its query, fragment or trailing slash, and "/splash" also finds
  // the key with .html added. A path that matches nothing gives the main page and no error, so a
  // misspelled file name comes back as HTML.
  const auto& t = config().assets;
  struct Case {
    const char* uri;
    const char* key;
  } cases[] = {
      {"brevalon://localhost/", "/index.html"},
      {"brevalon://localhost", "/index.html"},
      {"brevalon://localhost/index.html/", "/index.html"},
      {"brevalon://localhost/splash", "/splash.html"},
      {"brevalon://localhost/splash.html?t=123", "/splash.html"},
      {"brevalon://localhost/locales/en/common.json?t=123", "/locales/en/common.json"},
      {"brevalon://localhost/favicon.ico", "/index.html"},
      {"brevalon://localhost/no/such/file.js#x", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::resolve_asset_key(t, shell::asset_request_path(c.uri)), c.key) << c.uri;
}

TEST(EmbeddedAssets, TheTwoLogoKeysShareOneValue) {
  const auto& t = config().assets;
  const shell::EmbeddedAsset* plain = t.find("/brevalon-logo.png");
  ASSERT_NE(plain, nullptr);
  // The second key contains a part that varies with the bundle, so it is searched by its fixed
  // start and end.
  const shell::EmbeddedAsset* hashed = nullptr;
  for (const auto& e : t.entries)
    if (e.key.starts_with("/assets/brevalon-logo-") && e.key.ends_with(".png")) hashed = &e;
  ASSERT_NE(hashed, nullptr) << "the bundle no longer imports the logo";
  // Compares addresses, not contents: both keys must point at the same stored bytes, so the logo
  // is embedded once.
  EXPECT_EQ(plain->brotli.data(), hashed->brotli.data());
  shell::AssetServer server(t, config().security);
  EXPECT_EQ(server.respond("brevalon://localhost/brevalon-logo.png").body,
            server.respond(std::string("brevalon://localhost") + std::string(hashed->key)).body);
}

TEST(EmbeddedAssets, EveryKeyIsFoundAndNothingElse) {
  const auto& t = config().assets;
  for (const auto& e : t.entries) {
    const shell::EmbeddedAsset* found = t.find(e.key);
    ASSERT_NE(found, nullptr) << e.key;
    EXPECT_EQ(found->key, e.key);
  }
  // find matches the exact key only. Case, the leading slash and the empty key get none of the
  // fallbacks that resolve_asset_key adds.
  EXPECT_EQ(t.find("/INDEX.HTML"), nullptr);
  EXPECT_EQ(t.find("index.html"), nullptr);
  EXPECT_EQ(t.find(""), nullptr);
}

TEST(EmbeddedAssets, HtmlAnswersCarryThePolicyWithAFreshNonce) {
  const auto& c = config();
  shell::AssetServer server(c.assets, c.security);
  // Both addresses lead to the same page, so two answers can be compared for a nonce of their own.
  auto a = server.respond("brevalon://localhost/index.html");
  auto b = server.respond("brevalon://localhost/");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "text/html");
  ASSERT_EQ(a.headers.size(), 1u);
  EXPECT_EQ(a.headers[0].first, "Content-Security-Policy");
  // Kept in a named string because the match results hold iterators into it.
  const std::string policy = a.headers[0].second;

  std::smatch m;
  // Excluding ";" keeps the match inside style-src. The number found there must also stand in the
  // page's markup, or the browser would refuse the page's own styles.
  ASSERT_TRUE(std::regex_search(policy, m, std::regex("style-src [^;]*'nonce-([0-9]+)'")));
  const std::string nonce = m[1];
  EXPECT_NE(a.body.find("nonce=\"" + nonce + "\""), std::string::npos);
  EXPECT_EQ(a.body.find("__BREVALON_STYLE_NONCE__"), std::string::npos);
  ASSERT_TRUE(std::regex_search(b.headers[0].second, m, std::regex("'nonce-([0-9]+)'")));
  EXPECT_NE(m[1].str(), nonce);

  // script-src: its own sources, every script file's hash and the page's inline script hash.
  ASSERT_TRUE(std::regex_search(policy, m, std::regex("script-src ([^;]*);")));
  const std::string script_src = m[1];
  for (const auto& h : c.assets.global_script_hashes) EXPECT_NE(script_src.find(h), std::string::npos) << h;
  EXPECT_NE(script_src.find(c.assets.page_script_hashes.at("/index.html")), std::string::npos);
  // A page's policy allows its own inline script but not the one of another page.
  EXPECT_EQ(script_src.find(c.assets.page_script_hashes.at("/splash.html")), std::string::npos);
  // One semicolon ends each of the eight directives, the last included.
  EXPECT_EQ(std::count(policy.begin(), policy.end(), ';'), 8);
  EXPECT_TRUE(policy.starts_with("default-src 'self' ipc: http://ipc.localhost; script-src 'self' 'unsafe-inline' "));

  // Other files: decompressed, typed, no policy.
  auto js = server.respond(std::string("brevalon://localhost") + std::string(c.assets.entries[0].key));
  for (const auto& e : c.assets.entries) {
    if (!e.key.ends_with(".json")) continue;
    auto r = server.respond(std::string("brevalon://localhost") + std::string(e.key) + "?t=1");
    EXPECT_EQ(r.content_type, "application/json");
    EXPECT_TRUE(r.headers.empty());
    // Parsing with exceptions off gives a discarded value for bad JSON, so the failure can name
    // the file.
    EXPECT_FALSE(nlohmann::json::parse(r.body, nullptr, false).is_discarded()) << e.key;
  }
}

// The policy's form of a script hash: 'sha256-<base64>'.
std::string policy_hash(std::string_view text) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  // Base64 turns the 32-byte digest into 44 characters, and EVP_EncodeBlock adds a closing zero
  // byte, so 64 is room enough. It returns the length without that zero, which resize uses to cut
  // the string.
  std::string b64(64, '\0');
  b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, 32));
  return "'sha256-" + b64 + "'";
}

TEST(EmbeddedAssets, PageHashesMatchTheServedInlineScripts) {
  // The hash kept for each page is over the exact text of its inline script.
  const auto& c = config();
  shell::AssetServer server(c.assets, c.security);
  for (const char* page : {"/index.html", "/splash.html"}) {
    const std::string body = server.respond(std::string("brevalon://localhost") + page).body;
    std::smatch m;
    // The bare tag skips scripts with attributes, such as the module script. [\s\S] also matches
    // line breaks, which "." does not, and the lazy repeat stops at the first closing tag. White
    // space inside the tag counts towards the hash.
    ASSERT_TRUE(std::regex_search(body, m, std::regex("<script>([\\s\\S]*?)</script>")));
    EXPECT_EQ(c.assets.page_script_hashes.at(page), policy_hash(m[1].str())) << page;
  }
}

TEST(EmbeddedAssets, EveryScriptChunkIsServedAndHashedForThePolicy) {
  // The screens load from chunks of their own; each must be in the table and pass
  // the policy like the entry module, whose hash is over the bytes served.
  const auto& c = config();
  shell::AssetServer server(c.assets, c.security);
  std::set<std::string> scripts;
  for (const auto& e : c.assets.entries)
    if (e.key.ends_with(".js")) scripts.emplace(e.key);
  EXPECT_GT(scripts.size(), 5u) << "the interface is split into chunks";
  // The loop below looks only from script to hash and would not notice a surplus hash, so the
  // counts are compared as well.
  ASSERT_EQ(c.assets.global_script_hashes.size(), scripts.size());
  const std::set<std::string> hashes(c.assets.global_script_hashes.begin(), c.assets.global_script_hashes.end());
  for (const auto& key : scripts) {
    auto r = server.respond("brevalon://localhost" + key);
    ASSERT_EQ(r.status, 200) << key;
    // The type matters besides the status, since a path that isn't in the table resolves to the
    // HTML of the main page.
    EXPECT_EQ(r.content_type, "text/javascript") << key;
    EXPECT_TRUE(hashes.contains(policy_hash(r.body))) << key;
  }
  // Each chunk the page's module scripts load on demand is one of them.
  const std::string index = server.respond("brevalon://localhost/index.html").body;
  const std::regex module_script("src=\"(/assets/[^\"]+\\.js)\"");
  std::string entry;
  // Joins the bodies of the scripts that index.html names, to be searched for chunk names below.
  // The page text and the pattern are named variables because the iterator refers to both while it
  // runs.
  for (auto it = std::sregex_iterator(index.begin(), index.end(), module_script); it != std::sregex_iterator(); ++it)
    entry += server.respond("brevalon://localhost" + (*it)[1].str()).body;
  ASSERT_FALSE(entry.empty()) << "index.html names no module script";
  // The waiting page shows before the interface: it loads no script or style file.
  const std::string splash = server.respond("brevalon://localhost/splash.html").body;
  EXPECT_EQ(splash.find("=\"/assets/"), std::string::npos) << splash;
  // The bundler quotes the import specifiers with either kind of quote.
  const std::regex chunk("[\"`](?:\\./|assets/)([\\w.$-]+\\.js)[\"`]");
  // Counts the names found, so the loop can't pass just because the pattern matched nothing. Both
  // "./a.js" and "assets/a.js" are looked up as "/assets/a.js".
  int named = 0;
  for (auto it = std::sregex_iterator(entry.begin(), entry.end(), chunk); it != std::sregex_iterator(); ++it, ++named)
    EXPECT_TRUE(scripts.contains("/assets/" + (*it)[1].str())) << (*it)[1].str();
  EXPECT_GT(named, 5);
}

}  // namespace
