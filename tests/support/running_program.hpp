// The real program (run_application_with) on the headless backend, driven
// from a test that set up its own user folders (support/user_dirs.hpp): bridge
// calls, command-line arguments, events, windows, the tray, the exit and its
// save. Options leave out the start-up tasks or replace the stored settings.
#pragma once

#include "lib/app_state.hpp"
#include "lib/application.hpp"
#include "platform/paths.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brevalon::testing {

struct ProgramOptions {
  std::vector<std::string> args;  // the command line after the program's name
  // Off: no local server launch on port 8990 and no backend health check, so
  // windows, logs and the server change only when the test says so.
  bool start_up_tasks = true;
  std::optional<DesktopConfig> config;  // instead of the stored settings
  bool tray_embedded = true;            // whether a tray host shows the icon

  static ProgramOptions with_args(std::vector<std::string> args) {
    ProgramOptions o;
    o.args = std::move(args);
    return o;
  }
  static ProgramOptions without_start_up(std::optional<DesktopConfig> config = std::nullopt) {
    ProgramOptions o;
    o.start_up_tasks = false;
    o.config = std::move(config);
    return o;
  }
};

class RunningProgram {
 public:
  explicit RunningProgram(ProgramOptions options = {}) {
    std::vector<std::string> argv_text = {"brevalon-desktop"};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    process::set_args(static_cast<int>(argv.size()), argv.data());

    shell::ShellBuilder builder;
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend_ = backend.get();
    backend_->set_tray_embedded(options.tray_embedded);
    builder.backend(std::move(backend));
    builder.on_built([this](const shell::AppHandle& app) {
      app_ = app;
      for (const char* name : {"oauth-callback", "backend-ready", "backend-unreachable"}) {
        app.listen(name, [this, name = std::string(name)](const std::string& payload) {
          std::lock_guard lock(m_);
          events_[name].push_back(payload);
          cv_.notify_all();
        });
      }
    });
    SetupOptions setup{std::move(options.config), options.start_up_tasks};
    thread_ = std::thread([this, b = std::move(builder), setup = std::move(setup)]() mutable {
      run_application_with(std::move(b), std::move(setup));
      ended_ = true;
    });
    EXPECT_TRUE(backend_->wait_ready()) << "setup did not finish";
    process::set_args(0, nullptr);
  }
  ~RunningProgram() { quit(); }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // A bridge call from the page in "main"; the reply or the error text.
  shell::HeadlessReply call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto f = start(command, std::move(args));
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << command << " got no answer";
      return {};
    }
    return f.get();
  }
  // The reply's JSON text, or "error: <text>".
  std::string text(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(command, std::move(args));
    return r.ok ? r.json : "error: " + r.error;
  }
  // Starts a call from "main"; the future gets its answer.
  std::future<shell::HeadlessReply> start(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return start_body(command, shell::InvokeBody{std::move(args)});
  }
  std::future<shell::HeadlessReply> start_body(const std::string& command, shell::InvokeBody body) {
    return backend_->invoke("main", command, std::move(body));
  }

  // Ends the event loop as the tray's quit does; the exit save runs.
  void quit() {
    if (!thread_.joinable()) return;
    backend_->quit(0);
    thread_.join();
  }
  // Waits for the event loop to end (the test's own quit, the tray's…) and
  // gives its exit code.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ended_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended_) return std::nullopt;
    return backend_->exit_code();
  }

  shell::HeadlessBackend& backend() { return *backend_; }
  const shell::AppHandle& app() const { return app_; }
  AppState& state() { return *app_.try_state<AppState>(); }
  // A window's record; a test failure when there never was one.
  shell::HeadlessWindowState window(const std::string& label) {
    auto w = backend_->window(label);
    EXPECT_TRUE(w) << "no window " << label;
    return w.value_or(shell::HeadlessWindowState{});
  }

  // The payloads of one event the program emits ("oauth-callback",
  // "backend-ready", "backend-unreachable"), in the order they came.
  std::vector<std::string> events(const std::string& name) {
    std::lock_guard lock(m_);
    auto it = events_.find(name);
    return it == events_.end() ? std::vector<std::string>{} : it->second;
  }
  // Whether the start-up health check revealed the main window within the time.
  bool wait_backend_ready(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [this] { return events_.contains("backend-ready"); });
  }
  // Once per run: lets the start-up reveal of the main window happen first,
  // when it comes within the time, so window counts after it are exact.
  void settle_start_up(std::chrono::milliseconds timeout = std::chrono::milliseconds(500)) {
    if (settled_) return;
    settled_ = true;
    wait_backend_ready(timeout);
    backend_->flush();
  }
  // Captured standard output without the lines of the start-up tasks (the
  // local server's launch, the backend health check), which come at times of
  // their own.
  static std::string without_start_up_lines(const std::string& captured) {
    std::string out;
    std::size_t start = 0;
    while (start < captured.size()) {
      std::size_t end = captured.find('\n', start);
      end = end == std::string::npos ? captured.size() : end + 1;
      const std::string_view line(captured.data() + start, end - start);
      if (!line.starts_with("[DEBUG NATIVE] Local server started on port ") &&
          !line.starts_with("[DEBUG NATIVE] Backend "))
        out.append(line);
      start = end;
    }
    return out;
  }

 private:
  shell::HeadlessBackend* backend_ = nullptr;
  shell::AppHandle app_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::vector<std::string>> events_;
  bool settled_ = false;
};

}  // namespace brevalon::testing
