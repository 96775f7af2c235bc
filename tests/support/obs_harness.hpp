// Test helpers for the OBS bridge: an application core with a registered
// AppState whose commands are called through dispatch_command, a log sink
// that keeps what was logged, and a way to run a task to its result.
#pragma once

#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/shell_core.hpp"

#include <nlohmann/json.hpp>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::obstest {

// A command's answer as the page would see it.
struct Reply {
  bool ok = false;
  std::string json;   // when ok
  std::string error;  // otherwise
  // "ok:<json>" or "err:<text>", for compact expectations.
  std::string str() const { return ok ? "ok:" + json : "err:" + error; }
};

class ReplyPromise : public shell::InvokeResponder {
 public:
  std::promise<Reply> promise;

 protected:
  void send_ok(std::string json_text) override { promise.set_value(Reply{true, std::move(json_text), {}}); }
  void send_error(std::string error_text) override { promise.set_value(Reply{false, {}, std::move(error_text)}); }
};

class ObsHarness {
 public:
  explicit ObsHarness(DesktopConfig config = {})
      : core_(std::make_shared<shell::ShellCore>(shell::AppConfig{}, std::make_unique<shell::HeadlessBackend>(), 4)),
        state_(std::make_shared<AppState>(build_app_state(shell::AppHandle{}, std::move(config)))) {
    core_->handle().manage(state_);
  }
  ~ObsHarness() {
    // Drop the OBS client while the runtime still runs.
    state_->obs_manager->lock_blocking()->client.reset();
    // A finished command's task may still hold a handle for a moment; the
    // core must go from here, not from one of its own worker threads.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (core_.use_count() > 1 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Starts a command as the bridge would; the future gets its answer.
  std::future<Reply> start(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    shell::InvokeBody body;
    body.value = std::move(args);
    return start_body(command, std::move(body));
  }
  std::future<Reply> start_body(const std::string& command, shell::InvokeBody body) {
    auto responder = std::make_shared<ReplyPromise>();
    auto future = responder->promise.get_future();
    shell::Invocation inv{command, std::move(body), responder, shell::Caller{"main", true, 1}, core_->handle()};
    if (!dispatch_command(inv)) throw std::logic_error("no such command: " + command);
    return future;
  }
  Reply call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto f = start(command, std::move(args));
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error(command + " hangs");
    return f.get();
  }

  // Runs fn on the OBS record under its lock.
  template <class F>
  auto with_obs(F fn) {
    auto obs = state_->obs_manager->lock_blocking();
    return fn(*obs);
  }

  AppState& state() { return *state_; }
  rt::Runtime& runtime() { return core_->runtime(); }

 private:
  std::shared_ptr<shell::ShellCore> core_;
  std::shared_ptr<AppState> state_;
};

// Keeps every log event while it lives.
class LogCapture {
 public:
  struct Entry {
    std::string target;
    log::Level level;
    std::string message;
  };
  LogCapture() {
    log::set_sink([this](const log::Event& e) {
      std::lock_guard lock(mutex_);
      entries_.push_back({std::string(e.target), e.level, std::string(e.message)});
    });
  }
  ~LogCapture() { log::set_sink({}); }
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : entries()) out.push_back(e.message);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

template <class T>
rt::Task<std::optional<T>> wrap_optional(rt::Task<T> task) {
  co_return co_await std::move(task);
}

// Runs a task on the runtime and waits for its result (which need not be
// default-constructible); a task that never ends fails the test instead of
// hanging it.
template <class T>
T run_task(rt::Runtime& runtime, rt::Task<T> task) {
  auto future = boost::asio::co_spawn(runtime.executor(), wrap_optional(std::move(task)), boost::asio::use_future);
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("task hangs");
  return std::move(*future.get());
}

}  // namespace brevalon::obstest
