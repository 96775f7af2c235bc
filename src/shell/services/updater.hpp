// The updater: release check, minisign verification, install.
#pragma once

#include "shell/plugin.hpp"

namespace brevalon::shell {

class Updater : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
};

}  // namespace brevalon::shell
