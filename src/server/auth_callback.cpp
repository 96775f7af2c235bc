#include "server/auth_callback.hpp"

#include "platform/json_reader.hpp"
#include "server/routes.hpp"
#include "shell/services/settings_store.hpp"

namespace brevalon::server {

const std::string_view kLoginSuccessPage =
    "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:100px;\"><h1>Login erfolgreich!</h1>"
    "<p>Du kannst dieses Fenster schlie\xC3\x9F" "en und zur Brevalon App zur\xC3\xBC" "ckkehren.</p></body></html>";

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The step at s[i]: a whole valid UTF-8 sequence (valid set), or else the
// maximal part of an ill-formed one that one U+FFFD replaces.
std::size_t utf8_step(std::string_view s, std::size_t i, bool& valid) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  valid = true;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
  else if (c == 0xED) len = 3, hi = 0x9F;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;
  else {
    valid = false;
    return 1;
  }
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
  }
  if (k == len) return len;
  valid = false;
  return k;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool valid = true;
    const std::size_t n = utf8_step(s, i, valid);
    if (valid)
      out.append(s.substr(i, n));
    else
      out += "\xEF\xBF\xBD";
    i += n;
  }
  return out;
}

std::string form_decode(std::string_view s) {
  std::string raw;
  raw.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      raw += ' ';
    } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      raw += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      raw += c;
    }
  }
  return utf8_lossy(raw);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos)
      pairs.emplace_back(form_decode(piece), std::string());
    else
      pairs.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
  }
  return pairs;
}

Result<AuthCallbackQuery> read_auth_callback_query(std::string_view query) {
  std::optional<std::string> token;
  std::optional<std::string> user;
  for (auto& [name, value] : parse_form_pairs(query)) {
    if (name == "token") {
      if (token) return make_error("duplicate field `token`");
      token = std::move(value);
    } else if (name == "twitch_username") {
      if (user) return make_error("duplicate field `twitch_username`");
      user = std::move(value);
    }
  }
  if (!token) return make_error("missing field `token`");
  return AuthCallbackQuery{std::move(*token), std::move(user)};
}

Status store_login_token(const shell::AppHandle& app, const std::string& token) {
  auto settings = app.service<shell::SettingsStore>();
  if (!settings) return make_error("the settings store is not registered");
  auto store = settings->open("auth.dat");
  if (!store) return make_error(store.error());
  (*store)->set("token", token);
  return (*store)->save();
}

rt::Task<web::Response> handle_auth_callback(RouterState state, web::Request& req) {
  auto query = read_auth_callback_query(req.query());
  if (!query) co_return web::query_rejection(query.error());
  const AuthCallbackQuery& q = query.value();

  (void)store_login_token(state.app_handle, q.token);
  if (auto main = state.app_handle.get_window("main")) {
    (void)main->show();
    (void)main->set_focus();
    std::string payload = "{\"token\":" + json::quote(q.token) +
                          ",\"twitch_username\":" + (q.twitch_username ? json::quote(*q.twitch_username) : "null") + "}";
    (void)main->emit("oauth-callback", std::move(payload));
  }
  co_return web::html_response(std::string(kLoginSuccessPage));
}

}  // namespace brevalon::server
