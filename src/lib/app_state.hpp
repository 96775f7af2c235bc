// The managed application state the commands receive as "state".
#pragma once

#include "commands/config/desktop_config.hpp"
#include "obs/obs_manager.hpp"
#include "platform/async_mutex.hpp"
#include "server/server_status.hpp"
#include "shell/app.hpp"

#include <memory>

namespace brevalon {

// Copies of this struct share the same three locked objects through the shared pointers. Code that
// needs both shared_config and server_status must lock shared_config first, as cmd_start_server
// does, or two tasks could deadlock.
struct AppState {
  shell::AppHandle app_handle;
  std::shared_ptr<rt::AsyncMutex<DesktopConfig>> shared_config;
  std::shared_ptr<rt::AsyncMutex<ServerStatus>> server_status;
  std::shared_ptr<rt::AsyncMutex<ObsManager>> obs_manager;
};

AppState build_app_state(shell::AppHandle app_handle, DesktopConfig config);

}  // namespace brevalon
