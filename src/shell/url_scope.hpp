// Web addresses as the fetch bridge sees them, and the URL scopes of the
// access grants. Parsing is libcurl's own (curl_url), so the address that is
// checked is exactly the address that is requested.
#pragma once

#include "platform/result.hpp"
#include "shell/config.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace brevalon::shell {

struct WebUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; IPv6 literals in brackets
  int port = 0;        // explicit, else the scheme's default
  std::string path;    // begins with "/"
  std::string query;   // without the "?"
  bool has_query = false;
  std::string href;  // what is requested: normalised, without fragment

  std::string origin() const;  // scheme://host:port
  // path and query as one text: "/a/b?x=1"
  std::string path_and_query() const { return has_query ? path + "?" + query : path; }
};

// An absolute http or https address without user information.
Result<WebUrl> parse_web_url(std::string_view text);
// A redirect target (absolute or relative) against the address that answered.
Result<WebUrl> resolve_web_url(const WebUrl& base, std::string_view reference);

bool same_origin(const WebUrl& a, const WebUrl& b);

// A scope pattern "scheme://host[:port]/path": "*" in host and path matches any
// run of characters; the host compares without case, a missing port means the
// scheme's default.
bool url_pattern_matches(std::string_view pattern, const WebUrl& url);

// Allowed when some "url" of the merged allow lists matches and no deny entry does.
bool scopes_allow(const std::vector<const ScopeEntry*>& scopes, const WebUrl& url);

// "url not allowed on the configured scope: <url>"
std::string scope_refusal(std::string_view url);

}  // namespace brevalon::shell
