// The real program (run_application_with) on the headless backend, driven
// from a test that set up its own user folders (support/user_dirs.hpp): bridge
// calls, command-line arguments, events, windows, the exit and its save.
#pragma once

#include "lib/application.hpp"
#include "platform/paths.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brevalon::testing {

class RunningProgram {
 public:
  explicit RunningProgram(std::vector<std::string> args = {}) {
    std::vector<std::string> argv_text = {"brevalon-desktop"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    process::set_args(static_cast<int>(argv.size()), argv.data());

    shell::ShellBuilder builder;
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend_ = backend.get();
    builder.backend(std::move(backend));
    builder.on_built([this](const shell::AppHandle& app) {
      app_ = app;
      app.listen("oauth-callback", [this](const std::string& payload) {
        std::lock_guard lock(m_);
        oauth_events_.push_back(payload);
      });
      app.listen("backend-ready", [this](const std::string&) {
        std::lock_guard lock(m_);
        backend_ready_ = true;
        cv_.notify_all();
      });
    });
    thread_ = std::thread([b = std::move(builder)]() mutable { run_application_with(std::move(b)); });
    EXPECT_TRUE(backend_->wait_ready()) << "setup did not finish";
    process::set_args(0, nullptr);
  }
  ~RunningProgram() { quit(); }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // A bridge call from the page in "main"; the reply or the error text.
  shell::HeadlessReply call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto f = backend_->invoke("main", command, shell::InvokeBody{std::move(args)});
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

  // Ends the event loop as the tray's quit does; the exit save runs.
  void quit() {
    if (!thread_.joinable()) return;
    backend_->quit(0);
    thread_.join();
  }

  shell::HeadlessBackend& backend() { return *backend_; }
  const shell::AppHandle& app() const { return app_; }
  // Whether the start-up health check revealed the main window within the time.
  bool wait_backend_ready(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [this] { return backend_ready_; });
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
      if (line.rfind("[DEBUG NATIVE] Local server started on port ", 0) != 0 &&
          line.rfind("[DEBUG NATIVE] Backend ", 0) != 0)
        out.append(line);
      start = end;
    }
    return out;
  }
  std::vector<std::string> oauth_events() {
    std::lock_guard lock(m_);
    return oauth_events_;
  }

 private:
  shell::HeadlessBackend* backend_ = nullptr;
  shell::AppHandle app_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool backend_ready_ = false;
  bool settled_ = false;
  std::vector<std::string> oauth_events_;
};

}  // namespace brevalon::testing
