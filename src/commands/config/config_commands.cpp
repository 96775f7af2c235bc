/*
 * Loads the desktop settings at start and lets the page read and change the shared copy. That copy
 * holds the OBS password in plain form while the stored text holds it sealed: load_config opens it
 * and cmd_set_config seals it again. A change goes from the payload into the shared copy and from
 * there, as one JSON text, into the store.
 */
#include "commands/config/config_commands.hpp"

#include "commands/store_files.hpp"
#include "platform/secrets.hpp"

namespace brevalon {

json::ReadResult<DesktopConfig> read_desktop_config_text(std::string_view text) {
  return json::read_record_text(text, desktop_config_spec());
}

DesktopConfig load_config(const shell::AppHandle& app) {
  auto store = open_store(app, kConfigFile);
  if (!store) return default_desktop_config();
  auto value = (*store)->get(kDesktopConfigKey);
  // The whole record is kept as JSON text inside one string value, so a value stored as an object
  // falls back to the defaults too.
  if (!value || !value->is_string()) return default_desktop_config();
  auto read = read_desktop_config_text(value->get_ref<const std::string&>());
  if (!read) return default_desktop_config();
  DesktopConfig config = std::move(read.value());
  // A password that can no longer be opened reads as none.
  config.obs_password = secrets::unprotect(config.obs_password, secrets::Purpose::ObsPassword).value_or("");
  return config;
}

Result<ConfigPayload> config_payload_from_command(const CommandArgs& args) {
  return args.record("payload", config_payload_spec());
}

rt::Task<CommandReply> cmd_get_config(const CommandArgs& args) {
  AppState& state = args.state();
  DesktopConfig copy;
  {
    auto guard = co_await state.shared_config->lock();
    copy = *guard;
  }
  co_return serialize_desktop_config(copy);
}

rt::Task<CommandReply> cmd_set_config(const CommandArgs& args) {
  auto payload = config_payload_from_command(args);
  if (!payload) co_return make_error(payload.error());
  AppState& state = args.state();

  // Held to the end, so two set_config calls cannot interleave and the store receives changes in
  // the order memory took them.
  auto guard = co_await state.shared_config->lock();
  // The change in memory stays even when the save below fails.
  apply_config_payload(*payload, *guard);
  auto store = open_store(state.app_handle, kConfigFile);
  if (!store) co_return make_error(store.error());
  // Sealing works on a copy, because writing the sealed text into *guard would make get_config
  // answer with it. An empty password is stored as it is, without sealing.
  DesktopConfig at_rest = *guard;
  // A stored password that could not be read this run must not be replaced.
  if (Status usable = secrets::check_key_not_withheld(); !usable) co_return make_error(usable.error());
  if (!at_rest.obs_password.empty()) {
    auto sealed = secrets::protect(at_rest.obs_password, secrets::Purpose::ObsPassword);
    if (!sealed) co_return make_error(sealed.error());
    at_rest.obs_password = std::move(sealed.value());
  }
  (*store)->set(kDesktopConfigKey, serialize_desktop_config(at_rest));
  Status saved = (*store)->save();
  store->reset();
  if (!saved) co_return make_error(saved.error());
  co_return json_null_reply();
}

}  // namespace brevalon
