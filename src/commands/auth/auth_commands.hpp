// Commands of the auth group, and the token's store entry that the deep-link
// handler and the local login callback write as well.
#pragma once

#include "lib/command_args.hpp"
#include "shell/services/settings_store.hpp"

#include <string_view>

namespace brevalon {

inline constexpr const char* kTokenKey = "token";

// The login token, from the page (store_token) or a captured login (deep
// link, local callback): written protected to "auth.dat" and saved. On any
// failure the stored token stays as it was, in memory and in the file; the
// error text carries no secret.
Status store_login_token(const shell::AppHandle& app, std::string_view token);

rt::Task<CommandReply> cmd_get_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_clear_token(const CommandArgs& args);

}  // namespace brevalon
