// Absolute URLs parsed by the rules of the WHATWG URL Standard (no base URL):
// the scheme lower-cased, tabs and newlines removed, "." and ".." path
// segments resolved (also when written "%2e"), percent-escapes kept, other
// characters percent-encoded per component, hosts of special schemes
// lower-cased and IPv4/IPv6 addresses normalised, default ports dropped.
//
// One limit: a host of a special scheme (http, https, ws, wss, ftp, file)
// that is not ASCII after percent-decoding is refused instead of being
// converted with IDNA; hosts of other schemes, such as the app's own, are
// opaque and taken as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::url {

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; empty for "scheme:///path"
  std::optional<std::uint16_t> port;
  bool opaque_path = false;  // "cannot be a base": "scheme:text" without a slash
  std::vector<std::string> segments;
  std::string opaque;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  std::string path() const;
  std::string href() const;
};

std::optional<Url> parse(std::string_view raw);

bool is_special_scheme(std::string_view scheme);

}  // namespace brevalon::url
