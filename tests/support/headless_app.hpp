// Runs the whole program (run_application_with) on a headless backend in a
// thread of its own, with private XDG directories, for tests that go through
// the real command bridge, setup and store files.
#pragma once

#include "lib/application.hpp"
#include "shell/headless/headless_backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace brevalon::testing {

class HeadlessApp {
 public:
  explicit HeadlessApp(std::filesystem::path home = {}) {
    if (home.empty()) {
      char tmpl[] = "/tmp/brevalon-app-XXXXXX";
      home = mkdtemp(tmpl);
      owns_home_ = true;
    }
    home_ = home;
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend_ = backend.get();
    thread_ = std::thread([b = std::move(backend)]() mutable {
      shell::ShellBuilder builder;
      builder.backend(std::move(b));
      run_application_with(std::move(builder));
    });
    if (!backend_->wait_ready()) ADD_FAILURE() << "the application did not get ready";
  }

  ~HeadlessApp() {
    backend_->quit(0);
    thread_.join();
    if (owns_home_) {
      std::error_code ec;
      std::filesystem::remove_all(home_, ec);
    }
  }

  shell::HeadlessBackend& backend() { return *backend_; }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path data_dir() const { return home_ / "data" / "com.brevalon.desktop"; }

  // A bridge call from the main window's page; waits for the answer.
  shell::HeadlessReply call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                            const std::string& window = "main") {
    shell::InvokeBody body;
    body.value = std::move(args);
    auto f = backend_->invoke(window, command, std::move(body));
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, {}, "timed out"};
    return f.get();
  }

 private:
  std::filesystem::path home_;
  bool owns_home_ = false;
  shell::HeadlessBackend* backend_ = nullptr;
  std::thread thread_;
};

}  // namespace brevalon::testing
