// The shell opener: opens an address in the system browser (or the mail or
// phone handler), never through a shell.
//
// Page command: "plugin:shell|open" {url} → null once the launcher succeeded.
#pragma once

#include "shell/plugin.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brevalon::shell {

// The built-in pattern: ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool opener_allows(std::string_view url);

struct OpenerOptions {
  // Launchers tried in order (the next one only when one is not installed);
  // the address is added as the last argument.
  std::vector<std::vector<std::string>> launchers = {{"gio", "open"}, {"xdg-open"}};
  // A launcher still running after this is taken as started.
  std::chrono::milliseconds wait{30000};
};

// Runs the first installed launcher with the address as one argument; `done`
// gets the outcome once, when the launcher has ended or the wait is over (on
// the thread that watches children), or at once when none starts: an error
// when none starts or the launcher reports failure. Nobody's thread waits.
void launch_opener(std::string_view url, const OpenerOptions& options, std::function<void(Status)> done);

class ShellOpener : public Plugin {
 public:
  explicit ShellOpener(OpenerOptions options = {}) : options_(std::move(options)) {}
  std::string_view name() const override { return "shell"; }
  void handle(PluginCall& call) override;

 private:
  OpenerOptions options_;
};

}  // namespace brevalon::shell
