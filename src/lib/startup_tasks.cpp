/*
 * Launches the local server and holds the main window back until the backend answers its health
 * request. One coroutine starts the server and, on success, records the running flag and the port
 * in the shared state. The other repeats the request until a 2xx status arrives, and only then
 * closes the splash and shows the main window.
 */
#include "lib/startup_tasks.hpp"

#include "build_config.hpp"
#include "commands/store_files.hpp"
#include "lib/app_state.hpp"
#include "platform/http_client.hpp"
#include "server/local_server.hpp"

#include <cstdio>

namespace brevalon {
namespace {

// The one diagnostic line of the native side that goes to standard error.
void debug_native_error(const std::string& text) {
  const std::string line = "[DEBUG NATIVE] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The reason phrase follows the number: 503 gives "503 Service Unavailable", and a code with no
// known phrase gets a placeholder.
std::string status_text(long code) {
  std::string_view reason = http::canonical_reason(static_cast<int>(code));
  return std::to_string(code) + " " + (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

}  // namespace

rt::Task<void> launch_local_server(shell::AppHandle app) {
  Status started = co_await server::start_local_server(app, kStartupServerPort);
  if (!started) {
    debug_native_error("Failed to start local server: " + started.error());
    co_return;
  }
  if (auto state = app.try_state<AppState>()) {
    // The lock covers both writes, so another holder of it never sees the flag set without the
    // port.
    auto status = co_await state->server_status->lock();
    status->running = true;
    status->port = kStartupServerPort;
  }
  debug_native("Local server started on port " + std::to_string(kStartupServerPort));
}

HealthCheckSettings default_health_check_settings() {
  HealthCheckSettings s;
  s.url = std::string(build::kBackendUrl) + "/health";
  return s;
}

rt::Task<void> check_backend_health(shell::AppHandle app) {
  const HealthCheckSettings settings = default_health_check_settings();
  co_await check_backend_health_with(app, settings);
}

// Attempts have no upper limit. Both parameters are taken by value, so the coroutine owns them
// across its waits.
rt::Task<void> check_backend_health_with(shell::AppHandle app, HealthCheckSettings settings) {
  bool reachable = false;
  int failures = 0;
  while (!reachable) {
    http::Request request;
    request.method = "GET";
    request.url = settings.url;
    request.timeout = settings.request_timeout;
    auto head = co_await http::Client::shared().head(request);
    if (!head) {
      debug_native("Backend not reachable: " + head.error() + ", retrying in 3s...");
    } else if (head->status < 200 || head->status > 299) {
      debug_native("Backend returned status: " + status_text(head->status) + ", retrying...");
    } else {
      debug_native("Backend reachable, showing main window");
      reachable = true;
    }
    if (!reachable) {
      // With the default of 3, failures 1 and 2 send no event, and the third sends {"failures":3}
      // before its pause.
      if (++failures >= settings.notice_after)
        (void)app.emit("backend-unreachable", "{\"failures\":" + std::to_string(failures) + "}");
      co_await rt::sleep_for(settings.retry_delay);
    }
  }
  if (auto splash = app.get_window("splash")) (void)splash->close();
  if (auto main = app.get_window("main")) {
    (void)main->show();
    (void)main->set_focus();
    (void)app.emit("backend-ready", "\"\"");
  }
}

}  // namespace brevalon
