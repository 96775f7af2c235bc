#include "server/local_server.hpp"

#include "platform/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <mutex>
#include <optional>

namespace brevalon::server {
namespace {

// The shutdown-token slot: a blocking mutex, held only to swap a token in or
// to take it out and cancel it, never across a wait.
std::mutex g_slot_mutex;
std::optional<rt::CancellationToken> g_slot;

std::atomic<std::uint16_t> g_last_port{0};

std::string address_text(const web::tcp::endpoint& ep) {
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace

std::uint16_t last_bound_port() { return g_last_port.load(); }

rt::Task<Status> start_local_server(shell::AppHandle app, std::uint16_t port) {
  const web::tcp::endpoint address(web::asio::ip::address_v4::loopback(), port);
  RouterState state{std::move(app), std::make_shared<SharedServerState>()};
  web::Router router = build_router(state);

  rt::Runtime& runtime = state.app_handle.runtime();
  auto executor = runtime.executor();
  // Connections run on the runtime's single-threaded loops; the router's state
  // holds the application handle, so the runtime outlives them.
  Result<web::Listener> listener = web::bind_listener(
      executor, [rt = &runtime] { return rt->io_executor(); }, address);
  if (!listener) co_return make_error(listener.error());
  boost::system::error_code ec;
  g_last_port.store(listener->acceptor.local_endpoint(ec).port());

  rt::CancellationToken token;
  rt::CancellationToken clone = token;
  {
    std::lock_guard lock(g_slot_mutex);
    // An earlier token is released without being cancelled.
    g_slot = token;
  }
  web::asio::co_spawn(web::asio::make_strand(executor),
                      run_local_server(std::move(listener.value()), address, std::move(router), std::move(clone)),
                      web::asio::detached);
  co_return Status{};
}

namespace {

// The framework's task that waits for the graceful-shutdown signal.
rt::Task<void> shut_down_on_signal(std::shared_ptr<web::Server> server, rt::CancellationToken token) {
  co_await shutdown_signal(std::move(token));
  server->shutdown();
}

}  // namespace

rt::Task<void> run_local_server(web::Listener listener, web::tcp::endpoint address, web::Router router,
                                rt::CancellationToken token) {
  log::info(kLogTarget, "Local server starting on " + address_text(address));
  auto server = std::make_shared<web::Server>(std::move(listener), std::move(router));
  auto executor = co_await web::asio::this_coro::executor;
  web::asio::co_spawn(executor, shut_down_on_signal(server, std::move(token)), web::asio::detached);
  const std::string error = co_await server->serve();
  if (!error.empty()) {
    log::error(kLogTarget, "Local server error: " + error);
    co_return;
  }
  co_await server->wait_drained();
  log::info(kLogTarget, "Local server stopped gracefully");
}

rt::Task<void> shutdown_signal(rt::CancellationToken token) {
  co_await token.cancelled();
  log::info(kLogTarget, "Local server graceful shutdown triggered");
}

rt::Task<void> stop_local_server() {
  std::lock_guard lock(g_slot_mutex);
  if (g_slot) {
    g_slot->cancel();
    g_slot.reset();
  }
  co_return;
}

}  // namespace brevalon::server
