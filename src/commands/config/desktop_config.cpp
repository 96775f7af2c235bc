#include "commands/config/desktop_config.hpp"

#include "build_config.hpp"

#include <tuple>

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

namespace {

// A setting: its name, and where it lives in the record and in the payload.
template <class V>
struct Setting {
  std::string_view name;
  V DesktopConfig::*stored;
  std::optional<V> ConfigPayload::*given;
};

// Every setting once, in declaration order (the key order of the JSON texts).
// The record's and the payload's field lists and the apply step follow it.
constexpr std::tuple kSettings{
    Setting<std::string>{"api_url", &DesktopConfig::api_url, &ConfigPayload::api_url},
    Setting<std::uint16_t>{"local_server_port", &DesktopConfig::local_server_port, &ConfigPayload::local_server_port},
    Setting<std::string>{"obs_host", &DesktopConfig::obs_host, &ConfigPayload::obs_host},
    Setting<std::uint16_t>{"obs_port", &DesktopConfig::obs_port, &ConfigPayload::obs_port},
    Setting<std::string>{"obs_password", &DesktopConfig::obs_password, &ConfigPayload::obs_password},
    Setting<bool>{"minimize_to_tray", &DesktopConfig::minimize_to_tray, &ConfigPayload::minimize_to_tray},
    Setting<bool>{"auto_check_updates", &DesktopConfig::auto_check_updates, &ConfigPayload::auto_check_updates},
};

template <class F>
void for_each_setting(F&& f) {
  std::apply([&](const auto&... setting) { (f(setting), ...); }, kSettings);
}

}  // namespace

const json::RecordSpec<DesktopConfig>& desktop_config_spec() {
  static const json::RecordSpec<DesktopConfig> spec = [] {
    json::RecordSpec<DesktopConfig> s{"DesktopConfig", {}};
    for_each_setting([&s](const auto& setting) {
      json::Field<DesktopConfig> field(setting.name, setting.stored);
      // Records written before this setting existed lack it.
      if (setting.name == "auto_check_updates")
        field = field.absent_as([](DesktopConfig& c) { c.auto_check_updates = false; });
      s.fields.push_back(std::move(field));
    });
    return s;
  }();
  return spec;
}

const json::RecordSpec<ConfigPayload>& config_payload_spec() {
  static const json::RecordSpec<ConfigPayload> spec = [] {
    json::RecordSpec<ConfigPayload> s{"ConfigPayload", {}};
    for_each_setting([&s](const auto& setting) { s.fields.emplace_back(setting.name, setting.given); });
    return s;
  }();
  return spec;
}

std::string serialize_desktop_config(const DesktopConfig& config) {
  return json::write_record(config, desktop_config_spec());
}

void apply_config_payload(const ConfigPayload& p, DesktopConfig& c) {
  for_each_setting([&](const auto& setting) {
    if (const auto& value = p.*(setting.given)) c.*(setting.stored) = *value;
  });
}

}  // namespace brevalon
