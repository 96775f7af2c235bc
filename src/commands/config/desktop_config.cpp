#include "commands/config/desktop_config.hpp"

#include "build_config.hpp"

namespace brevalon {

DesktopConfig default_desktop_config() {
  DesktopConfig c;
  c.api_url = build::kBackendUrl;
  c.local_server_port = 8990;
  c.obs_host = "localhost";
  c.obs_port = 4455;
  c.obs_password = "";
  c.minimize_to_tray = true;
  c.auto_check_updates = true;
  return c;
}

const json::RecordSpec<DesktopConfig>& desktop_config_spec() {
  using F = json::Field<DesktopConfig>;
  static const json::RecordSpec<DesktopConfig> spec{
      "DesktopConfig",
      {F("api_url", &DesktopConfig::api_url), F("local_server_port", &DesktopConfig::local_server_port),
       F("obs_host", &DesktopConfig::obs_host), F("obs_port", &DesktopConfig::obs_port),
       F("obs_password", &DesktopConfig::obs_password), F("minimize_to_tray", &DesktopConfig::minimize_to_tray),
       // Records written before this setting existed lack it.
       F("auto_check_updates", &DesktopConfig::auto_check_updates).absent_as([](DesktopConfig& c) {
         c.auto_check_updates = false;
       })}};
  return spec;
}

const json::RecordSpec<ConfigPayload>& config_payload_spec() {
  using F = json::Field<ConfigPayload>;
  static const json::RecordSpec<ConfigPayload> spec{
      "ConfigPayload",
      {F("api_url", &ConfigPayload::api_url), F("local_server_port", &ConfigPayload::local_server_port),
       F("obs_host", &ConfigPayload::obs_host), F("obs_port", &ConfigPayload::obs_port),
       F("obs_password", &ConfigPayload::obs_password), F("minimize_to_tray", &ConfigPayload::minimize_to_tray),
       F("auto_check_updates", &ConfigPayload::auto_check_updates)}};
  return spec;
}

std::string serialize_desktop_config(const DesktopConfig& config) {
  return json::write_record(config, desktop_config_spec());
}

void apply_config_payload(const ConfigPayload& p, DesktopConfig& c) {
  if (p.api_url) c.api_url = *p.api_url;
  if (p.local_server_port) c.local_server_port = *p.local_server_port;
  if (p.obs_host) c.obs_host = *p.obs_host;
  if (p.obs_port) c.obs_port = *p.obs_port;
  if (p.obs_password) c.obs_password = *p.obs_password;
  if (p.minimize_to_tray) c.minimize_to_tray = *p.minimize_to_tray;
  if (p.auto_check_updates) c.auto_check_updates = *p.auto_check_updates;
}

}  // namespace brevalon
