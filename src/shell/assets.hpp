// Serving the embedded web interface under the app's own origin, with the page
// security policy on every HTML answer.
#pragma once

#include "shell/backend.hpp"
#include "shell/config.hpp"

#include <string>
#include <string_view>

namespace brevalon::shell {

// The path part of a request URI: after the origin, cut before "?" or "#",
// one trailing "/" removed, no leading "/". Empty means "index.html".
std::string asset_request_path(std::string_view uri);

// The key the table answers a request path with, or empty when not even
// "/index.html" exists.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path);

std::string content_type_for(std::string_view key);

// The policy text with the page's script hashes and the given style nonces.
std::string build_csp(const SecurityConfig& security, const EmbeddedAssetTable& table, std::string_view page_key,
                      const std::vector<std::string>& style_nonces, const std::vector<std::string>& script_nonces);

// A fresh random nonce: a decimal number from the system's random source.
std::string random_nonce();

std::string brotli_decompress(std::span<const std::uint8_t> data);

class AssetServer {
 public:
  AssetServer(const EmbeddedAssetTable& table, const SecurityConfig& security) : table_(table), security_(security) {}
  AssetResponse respond(std::string_view uri) const;

 private:
  const EmbeddedAssetTable& table_;
  const SecurityConfig& security_;
};

}  // namespace brevalon::shell
