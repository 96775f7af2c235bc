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

}  // namespace brevalon
