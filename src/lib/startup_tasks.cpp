#include "lib/startup_tasks.hpp"

namespace brevalon {

rt::Task<void> launch_local_server(shell::AppHandle app) { co_return; }

rt::Task<void> check_backend_health(shell::AppHandle app) { co_return; }

}  // namespace brevalon
