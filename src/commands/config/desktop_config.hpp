// The desktop settings record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

DesktopConfig default_desktop_config();

}  // namespace brevalon
