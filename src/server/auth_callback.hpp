// The login callback route: a token handed over on 127.0.0.1 instead of
// through the custom URL scheme.
#pragma once

#include "platform/result.hpp"
#include "shell/app.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevalon::server {

struct AuthCallbackQuery {
  std::string token;
  std::optional<std::string> twitch_username;
};

// application/x-www-form-urlencoded pairs: split at '&', empty pieces skipped,
// split at the first '=', '+' as a blank, percent-decoded, invalid UTF-8 as U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query);

// The query as AuthCallbackQuery; the error is the reason ("missing field `token`",
// "duplicate field `token`").
Result<AuthCallbackQuery> read_auth_callback_query(std::string_view query);

// Writes the token to "auth.dat" in its stored form and saves the file.
Status store_login_token(const shell::AppHandle& app, const std::string& token);

// The fixed page the callback answers with (199 bytes).
extern const std::string_view kLoginSuccessPage;

}  // namespace brevalon::server
