/*
 * Answers requests for the embedded web interface. A request URI is reduced to a path, the path is
 * resolved to a key of the asset table, and the asset is decompressed and typed by its key's
 * extension. In HTML the nonce placeholders are filled first and the policy header is then built
 * from those same nonces, so header and body agree. An unresolved key gives a 404, while a failed
 * decompression or libsodium start throws.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <stdexcept>

namespace brevalon::shell {

std::string asset_request_path(std::string_view uri) {
  // Drop "scheme://host" when present.
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    auto rest = uri.substr(scheme_end + 3);
    auto slash = rest.find_first_of("/?#");
    uri = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  // Cut before the slash is trimmed: a "/" in front of "?" is the last character only once the
  // query is gone.
  if (auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  if (!uri.empty() && uri.back() == '/') uri.remove_suffix(1);
  while (!uri.empty() && uri.front() == '/') uri.remove_prefix(1);
  if (uri.empty()) return "index.html";
  return std::string(uri);
}

// The first hit wins: "settings" is tried as "/settings", "/settings.html", "/settings/index.html"
// and last "/index.html", so an unknown path gets the start page, not a 404.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path) {
  const std::string base = "/" + std::string(request_path);
  for (const std::string& key : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (table.find(key)) return key;
  }
  return {};
}

std::string content_type_for(std::string_view key) {
  auto ends = [&](std::string_view ext) {
    return key.size() >= ext.size() && key.substr(key.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".txt")) return "text/plain";
  return "application/octet-stream";
}

std::string random_nonce() {
  // A repeated sodium_init returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::uint64_t n = 0;
  randombytes_buf(&n, sizeof n);
  return std::to_string(n);
}

// Writes each directive as its name, its sources and ";", for example "default-src 'self';
// script-src 'self' 'nonce-7';". Hashes and nonces only extend directives the configuration lists;
// no directive is added for them.
std::string build_csp(const SecurityConfig& security, const EmbeddedAssetTable& table, std::string_view page_key,
                      const std::vector<std::string>& style_nonces, const std::vector<std::string>& script_nonces) {
  std::string out;
  for (const CspDirective& d : security.csp) {
    // A copy, because the additions belong to one response and must not reach the shared
    // configuration.
    std::vector<std::string> sources = d.sources;
    if (d.name == "script-src") {
      for (const auto& h : table.global_script_hashes) sources.push_back(h);
      if (auto it = table.page_script_hashes.find(page_key); it != table.page_script_hashes.end())
        sources.push_back(it->second);
      for (const auto& n : script_nonces) sources.push_back("'nonce-" + n + "'");
    } else if (d.name == "style-src") {
      for (const auto& n : style_nonces) sources.push_back("'nonce-" + n + "'");
    }
    if (!out.empty()) out += ' ';
    out += d.name;
    for (const auto& s : sources) {
      out += ' ';
      out += s;
    }
    out += ';';
  }
  return out;
}

std::string brotli_decompress(std::span<const std::uint8_t> data) {
  std::string out;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) throw std::runtime_error("brotli decoder unavailable");
  size_t avail_in = data.size();
  const uint8_t* next_in = data.data();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buf[64 * 1024];
  // Each pass appends only the bytes written to buf. Truncated input ends the loop with
  // NEEDS_MORE_INPUT, which the check below rejects like a decoding error.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t avail_out = sizeof buf;
    auto* next_out = reinterpret_cast<uint8_t*>(buf);
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(buf, sizeof buf - avail_out);
  }
  // Freed before the check, so that the throw does not leak the decoder.
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("corrupt embedded asset");
  return out;
}

namespace {

// Replaces every occurrence of placeholder with its own fresh nonce.
std::vector<std::string> fill_nonces(std::string& page, const std::string& placeholder) {
  std::vector<std::string> nonces;
  // An empty search string matches at every position, so the loop would never end.
  if (placeholder.empty()) return nonces;
  for (size_t pos = page.find(placeholder); pos != std::string::npos; pos = page.find(placeholder, pos)) {
    nonces.push_back(random_nonce());
    page.replace(pos, placeholder.size(), nonces.back());
    pos += nonces.back().size();
  }
  return nonces;
}

}  // namespace

AssetResponse AssetServer::respond(std::string_view uri) const {
  AssetResponse res;
  const std::string key = resolve_asset_key(table_, asset_request_path(uri));
  const EmbeddedAsset* asset = key.empty() ? nullptr : table_.find(key);
  if (!asset) {
    res.status = 404;
    res.content_type = "text/plain";
    res.body = "asset not found";
    return res;
  }
  res.body = brotli_decompress(asset->brotli);
  res.content_type = content_type_for(key);
  if (key.ends_with(".html")) {
    auto style_nonces = fill_nonces(res.body, table_.style_nonce_placeholder);
    auto script_nonces = fill_nonces(res.body, table_.script_nonce_placeholder);
    res.headers.emplace_back("Content-Security-Policy", build_csp(security_, table_, key, style_nonces, script_nonces));
  }
  return res;
}

}  // namespace brevalon::shell
