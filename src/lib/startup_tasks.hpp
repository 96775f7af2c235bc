// The two tasks setup starts: the local server launch and the backend health check.
#pragma once

#include "platform/runtime.hpp"
#include "shell/app.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace brevalon {

inline constexpr std::uint16_t kStartupServerPort = 8990;

rt::Task<void> launch_local_server(shell::AppHandle app);

struct HealthCheckSettings {
  std::string url;  // the backend's base URL followed by "/health"
  std::chrono::milliseconds request_timeout{std::chrono::seconds(5)};
  std::chrono::milliseconds retry_delay{std::chrono::seconds(3)};
  // From this many failed attempts on, each further one is announced to the
  // pages ("backend-unreachable", {"failures": n}), so the splash can say so.
  int notice_after = 3;
};

// The program's settings: the built-in backend URL, 5 s timeout, 3 s pause.
HealthCheckSettings default_health_check_settings();

rt::Task<void> check_backend_health(shell::AppHandle app);
rt::Task<void> check_backend_health_with(shell::AppHandle app, HealthCheckSettings settings);

}  // namespace brevalon
