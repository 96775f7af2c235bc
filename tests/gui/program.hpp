// Runs the real program (under the display the test runs in) and talks to it
// through its test host.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brevalon::testing {

class Program {
 public:
  struct Options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // added to the environment
  };
  explicit Program(Options options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False when the program did not print its test host address in time.
  bool started() const { return port_ != 0; }
  int pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }

  // One request to the test host; waits for its answer: {"ok":…} or {"err":…}.
  nlohmann::json request(nlohmann::json message, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Shortcuts.
  nlohmann::json invoke(const std::string& cmd, nlohmann::json args = nlohmann::json::object());
  nlohmann::json eval(const std::string& window, const std::string& async_body);
  nlohmann::json windows();
  std::optional<nlohmann::json> window(const std::string& label);

  // Everything the program printed on stdout so far.
  std::string output() const;
  // Stops the program; returns its exit status (or -1).
  int stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pid_ = -1;
  unsigned short port_ = 0;
  std::filesystem::path home_;
};

}  // namespace brevalon::testing
