// The two tasks setup starts: the local server launch and the backend health check.
#pragma once

#include "platform/runtime.hpp"
#include "shell/app.hpp"

namespace brevalon {

rt::Task<void> launch_local_server(shell::AppHandle app);
rt::Task<void> check_backend_health(shell::AppHandle app);

}  // namespace brevalon
