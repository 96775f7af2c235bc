// The login callback route: a token handed over on 127.0.0.1 instead of
// through the custom URL scheme.
#pragma once

#include "platform/result.hpp"
#include "shell/app.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brevalon::server {

struct AuthCallbackQuery {
  std::string token;
  std::optional<std::string> twitch_username;
};

// The query, read as form-urlencoded pairs, as AuthCallbackQuery; the error
// is the reason ("missing field `token`", "duplicate field `token`").
Result<AuthCallbackQuery> read_auth_callback_query(std::string_view query);

// The fixed page the callback answers with (199 bytes).
extern const std::string_view kLoginSuccessPage;

// The page for a token that could not be stored, with the reason.
std::string login_failure_page(std::string_view reason);

}  // namespace brevalon::server
