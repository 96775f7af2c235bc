// The shell opener: opens web addresses in the system browser.
#pragma once

#include "shell/plugin.hpp"

namespace brevalon::shell {

class ShellOpener : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
};

}  // namespace brevalon::shell
