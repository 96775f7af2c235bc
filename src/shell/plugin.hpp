// A platform service reachable from the page under "plugin:<name>|<command>".
#pragma once

#include "shell/invoke.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace brevalon::shell {

// A call that passed the access-grant check.
struct PluginCall {
  std::string plugin;   // service name
  std::string command;  // command within the service
  Invocation& invocation;
  // The scope entries of the grant records that matched (for the fetch bridge).
  std::vector<const ScopeEntry*> scopes;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once when the application is built, with the service's settings
  // from the configuration (null when it has none).
  virtual Status initialize(const AppHandle& app, const nlohmann::json& settings) { return {}; }
  // Handles a granted call; must answer through call.invocation.responder.
  virtual void handle(PluginCall& call);
  // The page dropped a page-lifetime resource owner (reload or close).
  virtual void on_webview_gone(std::uint64_t webview_id) {}
  // Called once when the application exits, on the main thread.
  virtual void on_exit() {}
};

}  // namespace brevalon::shell
