// The desktop settings record, its payload for set_config, and their JSON forms.
#pragma once

#include "platform/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevalon {

struct DesktopConfig {
  std::string api_url;
  std::uint16_t local_server_port = 8990;
  std::string obs_host;
  std::uint16_t obs_port = 4455;
  std::string obs_password;
  bool minimize_to_tray = true;
  bool auto_check_updates = true;
  bool operator==(const DesktopConfig&) const = default;
};

// The argument of set_config: every field optional; absent or null leaves it.
struct ConfigPayload {
  std::optional<std::string> api_url;
  std::optional<std::uint16_t> local_server_port;
  std::optional<std::string> obs_host;
  std::optional<std::uint16_t> obs_port;
  std::optional<std::string> obs_password;
  std::optional<bool> minimize_to_tray;
  std::optional<bool> auto_check_updates;
};

DesktopConfig default_desktop_config();

// Stored text: every field required except auto_check_updates, which reads
// as false when absent (object) or when the array has six elements.
const json::RecordSpec<DesktopConfig>& desktop_config_spec();
const json::RecordSpec<ConfigPayload>& config_payload_spec();

// Compact JSON, keys in declaration order.
std::string serialize_desktop_config(const DesktopConfig& config);

// Overwrites the fields the payload sets.
void apply_config_payload(const ConfigPayload& payload, DesktopConfig& config);

}  // namespace brevalon
