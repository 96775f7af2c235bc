/*
 * Takes a login token out of a link delivered to the app, stores it and passes it to the main
 * window. The handler parses the whole URL list first, writes it to the debug log through the
 * masking helpers, and then treats each URL on its own. For a callback link the query is split
 * into form pairs, and saving the token is tried before the window is told of it.
 */
#include "lib/deep_link_handler.hpp"

#include "commands/auth/auth_commands.hpp"
#include "commands/store_files.hpp"
#include "platform/form_urlencoded.hpp"
#include "platform/json_reader.hpp"

#include <nlohmann/json.hpp>

namespace brevalon {
namespace {

constexpr const char* kScheme = "brevlon";
constexpr const char* kCallbackPath = "/auth/callback";
constexpr const char* kMask = "***";

// A raw query or fragment with the value of every pair named "token" (after
// decoding) replaced, so no form of the token reaches the line. The fragment
// is never read for a token, but a link may still carry one there.
std::string masked_pairs(std::string_view query) {
  std::string out;
  bool first = true;
  while (true) {
    // Without a further '&' the position is npos, and substr then takes all that is left, so the
    // last pair needs no case of its own.
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!first) out += '&';
    first = false;
    const std::string_view name = piece.substr(0, piece.find('='));
    // The name is decoded before it is compared, so "a=1&%74oken=x" becomes "a=1&%74oken=***"; the
    // name itself is written back undecoded.
    auto decoded = form::parse(std::string(name) + "=");
    if (!decoded.empty() && decoded.front().first == "token") {
      out += std::string(name) + "=" + kMask;
    } else {
      out += piece;
    }
    // Ending on the missing '&' instead of on empty text keeps a trailing '&' in the output.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

std::string some(const std::optional<std::string>& v) { return v ? "Some(" + json::quote(*v) + ")" : "None"; }

}  // namespace

std::string describe_deep_links(const std::vector<url::Url>& urls) {
  std::string out = "[";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const url::Url& u = urls[i];
    if (i) out += ", ";
    std::optional<std::string> query, fragment;
    if (u.query) query = masked_pairs(*u.query);
    if (u.fragment) fragment = masked_pairs(*u.fragment);
    out += "Url { scheme: " + json::quote(u.scheme) + ", cannot_be_a_base: " + (u.opaque_path ? "true" : "false") +
           ", username: " + json::quote(u.username) +
           ", password: " + some(u.password.empty() ? std::nullopt : std::optional<std::string>(u.password)) +
           ", host: " + some(u.host) + ", port: " + (u.port ? "Some(" + std::to_string(*u.port) + ")" : "None") +
           ", path: " + json::quote(u.path()) + ", query: " + some(query) + ", fragment: " + some(fragment) + " }";
  }
  return out + "]";
}

void handle_deep_link(const std::string& payload_json, const shell::AppHandle& app) {
  // The whole event or nothing: one element that is no URL spoils it.
  const auto list = nlohmann::json::parse(payload_json, nullptr, false);
  // With exceptions turned off in the parse, malformed text arrives here as a discarded value.
  if (list.is_discarded() || !list.is_array()) return;
  std::vector<url::Url> urls;
  for (const auto& element : list) {
    if (!element.is_string()) return;
    auto parsed = url::parse(element.get_ref<const std::string&>());
    if (!parsed) return;
    urls.push_back(std::move(*parsed));
  }
  debug_native("Deep link received: " + describe_deep_links(urls));

  for (const url::Url& u : urls) {
    const std::string path = u.path();
    debug_native("Parsed URL scheme=" + u.scheme + ", path=" + path);
    if (u.scheme != kScheme || path != kCallbackPath) continue;

    std::optional<std::string> token, user;
    for (auto& [name, value] : form::parse(u.query.value_or(""))) {
      // The first of repeated pairs wins: "token=a&token=b" gives a. An empty value still counts
      // as found.
      if (name == "token" && !token)
        token = value;
      else if (name == "twitch_username" && !user)
        user = value;
    }
    debug_native(std::string("token found: ") + (token ? "true" : "false"));
    if (!token) continue;

    // A failed save is only logged, and the window is still sent the token.
    if (Status stored = store_login_token(app, *token))
      debug_native("Token saved to store");
    else
      debug_native("Token not saved: " + stored.error());

    auto main = app.get_window("main");
    if (!main) continue;
    (void)main->show();
    (void)main->set_focus();
    // A missing user name goes out as a bare JSON null, not as quoted text.
    const std::string payload =
        "{\"token\":" + json::quote(*token) + ",\"twitch_username\":" + (user ? json::quote(*user) : "null") + "}";
    (void)main->emit("oauth-callback", payload);
    debug_native("oauth-callback event emitted");
  }
}

}  // namespace brevalon
