/*
 * Keeps the login token as one protected entry in the auth store and answers the page's calls to
 * read, write and clear it. Writing seals the plain token first, then sets and saves it in one
 * call. Reading opens it again with the same purpose value, so both sides have to change together.
 */
#include "commands/auth/auth_commands.hpp"

#include "commands/store_files.hpp"
#include "platform/json_reader.hpp"
#include "platform/secrets.hpp"

namespace brevalon {

Status store_login_token(const shell::AppHandle& app, std::string_view token) {
  auto store = open_store(app, kAuthFile);
  if (!store) return make_error(store.error());
  auto sealed = secrets::protect(token, secrets::Purpose::LoginToken);
  if (!sealed) return make_error(sealed.error());
  // A token the file did not take is not handed out later in the run either.
  return (*store)->set_and_save(kTokenKey, std::move(sealed.value()));
}

rt::Task<CommandReply> cmd_get_token(const CommandArgs& args) {
  AppState& state = args.state();
  auto store = open_store(state.app_handle, kAuthFile);
  if (!store) co_return make_error(store.error());
  auto value = (*store)->get(kTokenKey);
  // An entry of another JSON type is reported as an error, while a missing one is answered with
  // null.
  if (value && !value->is_string()) co_return make_error(json::invalid_type(json::describe(*value), "a string"));
  // A protected token that cannot be opened any more counts as none.
  std::optional<std::string> token;
  if (value) token = secrets::unprotect(value->get_ref<const std::string&>(), secrets::Purpose::LoginToken);
  if (!token) {
    debug_native("get_token NO token in store");
    co_return json_null_reply();
  }
  debug_native("get_token found token");
  // The reply has to be JSON text, so the token goes out as a quoted string and stays distinct
  // from the bare null above.
  co_return json::quote(*token);
}

rt::Task<CommandReply> cmd_store_token(const CommandArgs& args) {
  auto token = args.string("token");
  if (!token) co_return make_error(token.error());
  AppState& state = args.state();
  if (Status s = store_login_token(state.app_handle, *token); !s) co_return make_error(s.error());
  co_return json_null_reply();
}

rt::Task<CommandReply> cmd_clear_token(const CommandArgs& args) {
  AppState& state = args.state();
  auto store = open_store(state.app_handle, kAuthFile);
  if (!store) co_return make_error(store.error());
  (void)(*store)->remove(kTokenKey);
  if (Status s = (*store)->save(); !s) co_return make_error(s.error());
  co_return json_null_reply();
}

}  // namespace brevalon
