#include "server/auth_callback.hpp"

#include "commands/auth/auth_commands.hpp"
#include "commands/store_files.hpp"
#include "platform/form_urlencoded.hpp"
#include "platform/json_reader.hpp"
#include "server/routes.hpp"

namespace brevalon::server {

const std::string_view kLoginSuccessPage =
    "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:100px;\"><h1>Login erfolgreich!</h1>"
    "<p>Du kannst dieses Fenster schlie\xC3\x9F" "en und zur Brevalon App zur\xC3\xBC" "ckkehren.</p></body></html>";

Result<AuthCallbackQuery> read_auth_callback_query(std::string_view query) {
  std::optional<std::string> token;
  std::optional<std::string> user;
  for (auto& [name, value] : form::parse(query)) {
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
  auto store = open_store(app, kAuthFile);
  if (!store) return make_error(store.error());
  if (Status s = set_protected_token(**store, token); !s) return s;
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
