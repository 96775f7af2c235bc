// The HTTP fetch bridge: the page's fetch, limited to the granted scope.
#pragma once

#include "shell/plugin.hpp"

namespace brevalon::shell {

class HttpFetchBridge : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
};

}  // namespace brevalon::shell
