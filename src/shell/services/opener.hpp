// The shell opener: opens an address in the system browser (or the mail or
// phone handler), never through a shell.
//
// Page command: "plugin:shell|open" {url} → null once the launcher succeeded.
#pragma once

#include "shell/plugin.hpp"

#include <chrono>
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

// Runs the first installed launcher with the address as one argument and
// waits for it; an error when none starts or it reports failure.
Status launch_opener(std::string_view url, const OpenerOptions& options);

class ShellOpener : public Plugin {
 public:
  explicit ShellOpener(OpenerOptions options = {}) : options_(std::move(options)) {}
  std::string_view name() const override { return "shell"; }
  void handle(PluginCall& call) override;

 private:
  OpenerOptions options_;
};

}  // namespace brevalon::shell
