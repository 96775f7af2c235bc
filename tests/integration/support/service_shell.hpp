// The application shell alone (not the program) on the headless backend, on
// its own thread, with only the services a test registers; calls are made the
// way any page transport makes them: an Invocation handed to ShellCore::route.
// The program itself runs in support/running_program.hpp.
#pragma once

#include "shell/config.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/shell.hpp"
#include "shell/shell_core.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::test {

struct Reply {
  bool ok = false;
  std::string json;                 // when ok and not bytes
  std::vector<std::uint8_t> bytes;  // when ok and is_bytes
  bool is_bytes = false;
  std::string error;
  nlohmann::json value() const { return nlohmann::json::parse(json); }
};

// The calling page: window "main" of the app's own origin unless told otherwise.
struct From {
  std::string window = "main";
  bool app_origin = true;
  std::uint64_t webview = 1;
};

// The built-in manifest with the backend replaced (grants and updater endpoint follow it).
shell::AppConfig test_config(const std::string& backend_url);

class ServiceShell {
 public:
  ServiceShell(shell::AppConfig config, std::function<void(shell::ShellBuilder&)> add_services);
  ~ServiceShell();

  const shell::AppHandle& app() const { return app_; }
  shell::HeadlessBackend& backend() { return *backend_; }

  // Starts a call; the future answers when the service does.
  std::future<Reply> start(const std::string& command, nlohmann::json args, const From& from = {});
  std::future<Reply> start_raw(const std::string& command, std::vector<std::uint8_t> bytes, const From& from = {});
  // Starts and waits (at most `timeout`; a test failure then).
  Reply call(const std::string& command, nlohmann::json args = nlohmann::json::object(), const From& from = {},
             std::chrono::milliseconds timeout = std::chrono::seconds(20));
  Reply call_raw(const std::string& command, std::vector<std::uint8_t> bytes, const From& from = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::future<Reply> route(const std::string& command, shell::InvokeBody body, const From& from);
  shell::HeadlessBackend* backend_ = nullptr;
  shell::AppHandle app_;
  std::thread thread_;
};

Reply wait_reply(std::future<Reply>& f, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace brevalon::test
