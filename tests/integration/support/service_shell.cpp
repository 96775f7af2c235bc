/*
 * Runs the shell on a thread of its own and turns commands into futures that a test can wait for.
 * The constructor returns only after the shell has handed over its app handle and the backend is
 * ready. Each call becomes an Invocation whose responder fulfils a promise, so answers may arrive
 * on another thread. The destructor asks the app to exit and then joins the thread.
 */
#include "integration/support/service_shell.hpp"

#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace brevalon::test {
namespace {

// Turns whichever answer the service sends into a Reply. The promise takes one value, so a second
// answer to the same invocation would throw std::future_error.
class CapturingResponder : public shell::InvokeResponder {
 public:
  std::promise<Reply> promise;

 protected:
  void send_ok(std::string json_text) override {
    Reply r;
    r.ok = true;
    r.json = std::move(json_text);
    promise.set_value(std::move(r));
  }
  void send_error(std::string error_text) override {
    Reply r;
    r.error = std::move(error_text);
    promise.set_value(std::move(r));
  }
  void send_bytes(std::vector<std::uint8_t> bytes) override {
    Reply r;
    r.ok = true;
    r.is_bytes = true;
    r.bytes = std::move(bytes);
    promise.set_value(std::move(r));
  }
};

}  // namespace

// The backend address also shapes the grants and the updater endpoint, so all three are set from
// the same URL; changing only backend_url would leave the others on the built-in one.
shell::AppConfig test_config(const std::string& backend_url) {
  auto config = manifest::build_app_manifest(manifest::embedded_asset_table());
  if (!config) throw std::runtime_error(config.error());
  shell::AppConfig c = std::move(config.value());
  c.backend_url = backend_url;
  c.grants = manifest::build_grant_tables(backend_url);
  c.plugins["updater"]["endpoints"] = {backend_url + "/api/desktop/latest.json"};
  return c;
}

ServiceShell::ServiceShell(shell::AppConfig config, std::function<void(shell::ShellBuilder&)> add_services) {
  auto backend = std::make_unique<shell::HeadlessBackend>();
  // The raw pointer is taken now because ownership moves into the thread and on to the builder.
  backend_ = backend.get();
  std::promise<shell::AppHandle> built;
  auto handle = built.get_future();
  thread_ = std::thread([config = std::move(config), add_services = std::move(add_services),
                         backend = std::move(backend), &built]() mutable {
    shell::ShellBuilder builder;
    builder.backend(std::move(backend)).runtime_threads(2).on_built([&built](const shell::AppHandle& app) {
      built.set_value(app);
    });
    // Services are registered on the shell's thread and before run; an empty function registers
    // none.
    if (add_services) add_services(builder);
    auto r = builder.run(std::move(config));
    if (!r) ADD_FAILURE() << "the shell did not run: " << r.error();
  });
  if (handle.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    throw std::runtime_error("shell not built");
  app_ = handle.get();
  backend_->wait_ready();
}

ServiceShell::~ServiceShell() {
  // The exit request has to come before the join, since the thread is still inside run.
  app_.exit(0);
  thread_.join();
}

std::future<Reply> ServiceShell::route(const std::string& command, shell::InvokeBody body, const From& from) {
  auto responder = std::make_shared<CapturingResponder>();
  // The future is taken before the invocation is routed, because the responder is handed over then
  // and may be answered at once.
  auto f = responder->promise.get_future();
  shell::Invocation inv;
  inv.command = command;
  inv.body = std::move(body);
  inv.responder = responder;
  inv.caller = shell::Caller{from.window, from.app_origin, from.webview};
  inv.app = app_;
  app_.core()->route(std::move(inv));
  return f;
}

std::future<Reply> ServiceShell::start(const std::string& command, nlohmann::json args, const From& from) {
  // body.value holds either JSON or raw bytes, and the type assigned decides which; start_raw
  // differs from this only there.
  shell::InvokeBody body;
  body.value = std::move(args);
  return route(command, std::move(body), from);
}

std::future<Reply> ServiceShell::start_raw(const std::string& command, std::vector<std::uint8_t> bytes,
                                           const From& from) {
  shell::InvokeBody body;
  body.value = std::move(bytes);
  return route(command, std::move(body), from);
}

// On a timeout the test is marked failed but goes on with a Reply that is not ok. The future stays
// valid then, whereas a successful get uses it up.
Reply wait_reply(std::future<Reply>& f, std::chrono::milliseconds timeout) {
  if (f.wait_for(timeout) != std::future_status::ready) {
    ADD_FAILURE() << "no answer in time";
    return Reply{false, {}, {}, false, "timeout"};
  }
  return f.get();
}

Reply ServiceShell::call(const std::string& command, nlohmann::json args, const From& from,
                         std::chrono::milliseconds timeout) {
  auto f = start(command, std::move(args), from);
  return wait_reply(f, timeout);
}

Reply ServiceShell::call_raw(const std::string& command, std::vector<std::uint8_t> bytes, const From& from,
                             std::chrono::milliseconds timeout) {
  auto f = start_raw(command, std::move(bytes), from);
  return wait_reply(f, timeout);
}

}  // namespace brevalon::test
