// The application shell: builds the application from its configuration, runs
// the event loop, serves the embedded pages, and routes the pages' calls to
// the program's command handler or to a service after the access-grant check.
#pragma once

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/config.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace brevalon::shell {

// Origin of the embedded pages: <kAppScheme>://localhost
inline constexpr const char* kAppScheme = "brevalon";
inline constexpr const char* kAppOrigin = "brevalon://localhost";

using SetupHook = std::function<Status(const AppHandle&)>;

class ShellBuilder {
 public:
  ShellBuilder();
  ~ShellBuilder();
  ShellBuilder(ShellBuilder&&) noexcept;
  ShellBuilder& operator=(ShellBuilder&&) noexcept;

  // Registers a service; the order of registration is the order of
  // initialisation. T is the type under which AppHandle::service<T>() finds it.
  template <class T>
  ShellBuilder& plugin(const std::shared_ptr<T>& p) {
    return add_plugin(typeid(T), std::static_pointer_cast<Plugin>(p), std::static_pointer_cast<void>(p));
  }
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& invoke_handler(CommandHandler handler);
  // Required; the program passes create_platform_backend().
  ShellBuilder& backend(std::unique_ptr<Backend> backend);
  ShellBuilder& runtime_threads(std::size_t n);
  // Called with the handle as soon as the application is built (tests).
  ShellBuilder& on_built(std::function<void(const AppHandle&)> fn);

  // Builds the application and runs the event loop until it ends. Returns the
  // exit code, or an error when the shell cannot be built or run; a failing
  // setup hook ends the process with "Failed to setup app: <error>".
  Result<int> run(AppConfig config);

 private:
  ShellBuilder& add_plugin(std::type_index type, std::shared_ptr<Plugin> p, std::shared_ptr<void> erased);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Fatal stop: the message on standard error, then exit code 101.
[[noreturn]] void fatal_stop(const std::string& message);

}  // namespace brevalon::shell
