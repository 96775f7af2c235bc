/*
 * Answers the login callback: it reads the token from the query, stores it, passes it to the main
 * window as an event and returns an HTML page. A query that cannot be read ends the request before
 * anything is stored or emitted. The page depends only on whether storing worked, not on the
 * window.
 */
#include "server/auth_callback.hpp"

#include "commands/auth/auth_commands.hpp"
#include "commands/store_files.hpp"
#include "platform/form_urlencoded.hpp"
#include "platform/json_reader.hpp"
#include "server/routes.hpp"

namespace brevalon::server {

// The literal is split after the escaped bytes because a hex escape takes every hex digit that
// follows: unsplit, the "e" of "en" and the "c" of "ckkehren" would become part of the escape.
const std::string_view kLoginSuccessPage =
    "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:100px;\"><h1>Login erfolgreich!</h1>"
    "<p>Du kannst dieses Fenster schlie\xC3\x9F"
    "en und zur Brevalon App zur\xC3\xBC"
    "ckkehren.</p></body></html>";

Result<AuthCallbackQuery> read_auth_callback_query(std::string_view query) {
  std::optional<std::string> token;
  std::optional<std::string> user;
  for (auto& [name, value] : form::parse(query)) {
    if (name == "token") {
      // Only the two known names are checked for repeats; other fields are skipped, however often
      // they occur.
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

std::string login_failure_page(std::string_view reason) {
  std::string escaped;
  // Going character by character over the input keeps the "&" of an inserted entity from being
  // escaped again: "<b>" becomes "&lt;b&gt;".
  for (const char c : reason) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:100px;\"><h1>Login "
         "fehlgeschlagen</h1>"
         "<p>Die Anmeldung konnte nicht gespeichert werden: " +
         escaped + "</p><p>Bitte versuche es erneut.</p></body></html>";
}

rt::Task<web::Response> handle_auth_callback(RouterState state, web::Request& req) {
  auto query = read_auth_callback_query(req.query());
  if (!query) co_return web::query_rejection(query.error());
  const AuthCallbackQuery& q = query.value();

  // The result is kept until the window has been shown and told; the event goes out in either
  // case.
  const Status stored = store_login_token(state.app_handle, q.token);
  if (auto main = state.app_handle.get_window("main")) {
    (void)main->show();
    (void)main->set_focus();
    // Both values are quoted as JSON strings, and an absent user name is sent as null rather than
    // left out.
    const std::string payload = "{\"token\":" + json::quote(q.token) + ",\"twitch_username\":" +
                                (q.twitch_username ? json::quote(*q.twitch_username) : "null") + "}";
    (void)main->emit("oauth-callback", payload);
  }
  // A token that was not kept is no successful login.
  if (!stored) {
    web::Response failed = web::html_response(login_failure_page(stored.error()));
    failed.status = 500;
    co_return failed;
  }
  co_return web::html_response(std::string(kLoginSuccessPage));
}

}  // namespace brevalon::server
