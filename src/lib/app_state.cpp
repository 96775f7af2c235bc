#include "lib/app_state.hpp"

namespace brevalon {

AppState build_app_state(shell::AppHandle app_handle, DesktopConfig config) {
  AppState s;
  s.app_handle = std::move(app_handle);
  s.shared_config = std::make_shared<rt::AsyncMutex<DesktopConfig>>(std::move(config));
  s.server_status = std::make_shared<rt::AsyncMutex<ServerStatus>>(ServerStatus{false, 8990});
  // Fixed start values: the stored OBS settings are only the page's.
  s.obs_manager = std::make_shared<rt::AsyncMutex<ObsManager>>(ObsManager{"localhost", 4455, "", nullptr, {}});
  return s;
}

}  // namespace brevalon
