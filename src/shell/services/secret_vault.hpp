// The secret vault service: guarded memory, keyed by a password hash.
#pragma once

#include "shell/plugin.hpp"

namespace brevalon::shell {

class SecretVault : public Plugin {
 public:
  std::string_view name() const override { return "vault"; }
};

}  // namespace brevalon::shell
