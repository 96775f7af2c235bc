// Commands of the auth group, and the token's store entry that the deep-link
// handler and the local login callback write as well.
#pragma once

#include "lib/command_args.hpp"
#include "shell/services/settings_store.hpp"

#include <string_view>

namespace brevalon {

inline constexpr const char* kTokenKey = "token";

// Sets "token" in the open "auth.dat" store to the token's protected form
// (not saved yet). Fails only when no storage key can be had; the token is
// then not written at all.
Status set_protected_token(shell::Store& auth_store, std::string_view token);

// A token captured from a login (deep link, local callback): written
// protected to "auth.dat" and saved. On any failure the stored token stays
// as it was, in memory and in the file; the error text carries no secret.
Status store_login_token(const shell::AppHandle& app, std::string_view token);

rt::Task<CommandReply> cmd_get_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_clear_token(const CommandArgs& args);

}  // namespace brevalon
