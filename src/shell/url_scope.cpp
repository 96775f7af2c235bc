/*
 * Turns address texts into normalised WebUrl values and decides whether an address is covered by
 * the access grants' URL patterns. Parsing and redirect resolution both end in from_handle(),
 * which refuses other schemes and credentials and puts host case and port into one form. The
 * matching functions compare against that form, so they need a WebUrl produced here. Parsing does
 * not consult the scopes: a resolved redirect is a new address that needs its own scopes_allow()
 * call.
 */
#include "shell/url_scope.hpp"

#include "shell/acl.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace brevalon::shell {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, hence the unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Copies the part and frees libcurl's string. An absent part and an error both give false and
// leave out unchanged.
bool get_part(CURLU* u, CURLUPart part, std::string& out, unsigned flags = 0) {
  char* v = nullptr;
  if (curl_url_get(u, part, &v, flags) != CURLUE_OK || !v) return false;
  out = v;
  curl_free(v);
  return true;
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : 0; }

Result<WebUrl> from_handle(CURLU* u, std::string_view text) {
  WebUrl w;
  std::string tmp;
  if (!get_part(u, CURLUPART_SCHEME, w.scheme)) return make_error("invalid url: " + std::string(text));
  w.scheme = lower(w.scheme);
  if (w.scheme != "http" && w.scheme != "https") return make_error("unsupported url scheme: " + std::string(text));
  // Credentials in the address would go out as a login; the web's fetch refuses them too.
  if (get_part(u, CURLUPART_USER, tmp) || get_part(u, CURLUPART_PASSWORD, tmp))
    return make_error("url with credentials not allowed: " + std::string(text));
  if (!get_part(u, CURLUPART_HOST, w.host) || w.host.empty()) return make_error("invalid url: " + std::string(text));
  w.host = lower(w.host);
  // The flag makes libcurl supply the scheme's port when the text has none, so an https address
  // without a port gives 443.
  if (!get_part(u, CURLUPART_PORT, tmp, CURLU_DEFAULT_PORT)) return make_error("invalid url: " + std::string(text));
  auto [p, ec] = std::from_chars(tmp.data(), tmp.data() + tmp.size(), w.port);
  if (ec != std::errc() || p != tmp.data() + tmp.size()) return make_error("invalid url: " + std::string(text));
  if (!get_part(u, CURLUPART_PATH, w.path) || w.path.empty()) w.path = "/";
  w.has_query = get_part(u, CURLUPART_QUERY, w.query);
  // Must come before the full address is read, so that href carries no fragment.
  curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
  if (!get_part(u, CURLUPART_URL, w.href)) return make_error("invalid url: " + std::string(text));
  return w;
}

}  // namespace

std::string WebUrl::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

Result<WebUrl> parse_web_url(std::string_view text) {
  UrlHandle u(curl_url());
  if (!u) return make_error("out of memory");
  const std::string s(text);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) return make_error("invalid url: " + s);
  return from_handle(u.get(), text);
}

Result<WebUrl> resolve_web_url(const WebUrl& base, std::string_view reference) {
  UrlHandle u(curl_url());
  if (!u) return make_error("out of memory");
  const std::string ref(reference);
  // The second call resolves the reference against the address already in the handle: "../c"
  // against the path "/a/b" gives "/c".
  if (curl_url_set(u.get(), CURLUPART_URL, base.href.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK)
    return make_error("invalid redirect location: " + ref);
  return from_handle(u.get(), reference);
}

bool same_origin(const WebUrl& a, const WebUrl& b) {
  // An https address without a port equals one with port 443, because the port is always filled
  // in.
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool url_pattern_matches(std::string_view pattern, const WebUrl& url) {
  const auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = lower(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // A pattern without a path covers only "/". The query takes part in the match, so "/a" does not
  // cover "/a?x=1".
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  int port = default_port(scheme);
  // The port follows the last ":" unless that colon is inside an IPv6 literal.
  if (auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    // "[::1]:8080" splits here into host and port, while "[::1]" does not get here because a "]"
    // follows its last colon. An empty or non-numeric port makes the pattern match nothing.
    const auto digits = authority.substr(colon + 1);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || p != digits.data() + digits.size()) return false;
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || port == 0) return false;
  return scheme == url.scheme && port == url.port && glob_match(lower(authority), url.host) &&
         glob_match(path, url.path_and_query());
}

bool scopes_allow(const std::vector<const ScopeEntry*>& scopes, const WebUrl& url) {
  auto matches = [&url](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
           url_pattern_matches(entry["url"].get<std::string>(), url);
  };
  bool allowed = false;
  for (const ScopeEntry* s : scopes) {
    // A match in any deny list refuses at once, even after an earlier allow, so the loop cannot
    // stop at the first allow. Entries without a text "url" match nothing, and an empty scope list
    // allows nothing.
    for (const auto& d : s->deny)
      if (matches(d)) return false;
    for (const auto& a : s->allow) allowed = allowed || matches(a);
  }
  return allowed;
}

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace brevalon::shell
