// Start-up: the entry's run_application and the setup step.
#pragma once

#include "commands/config/desktop_config.hpp"
#include "platform/result.hpp"
#include "shell/app.hpp"
#include "shell/shell.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brevalon {

// SHA-256 of the password's UTF-8 bytes (32 bytes): the secret vault's key hash.
std::vector<std::uint8_t> hash_vault_password(std::string_view password);

// Registers the services, installs setup and the command handler, builds the
// manifest on its own thread and runs the event loop. Returns when the loop has
// ended; every failure on the way ends the process.
void run_application();

// Parts of the setup step a test may leave out or replace; the program uses the defaults.
struct SetupOptions {
  std::optional<DesktopConfig> config;  // instead of the stored settings
  bool start_up_tasks = true;           // the local server launch and the backend health check
};

// The same with a given shell builder (tests pass a headless backend).
void run_application_with(shell::ShellBuilder builder, SetupOptions options = {});

Status setup_application(const shell::AppHandle& app, const SetupOptions& options = {});

}  // namespace brevalon
