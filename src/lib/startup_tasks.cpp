#include "lib/startup_tasks.hpp"

namespace brevalon {

rt::Task<void> launch_local_server(shell::AppHandle app) { co_return; }

rt::Task<void> check_backend_health(shell::AppHandle app) {
  // Until the real check lands: reveal the main window at once.
  if (auto splash = app.get_window("splash")) (void)splash->close();
  if (auto main = app.get_window("main")) {
    (void)main->show();
    (void)main->set_focus();
    (void)app.emit("backend-ready", "\"\"");
  }
  co_return;
}

}  // namespace brevalon
