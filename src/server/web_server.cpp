#include "server/web_connection.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace brevalon::server::web {

namespace {

using namespace std::chrono_literals;

std::size_t fd_budget(std::size_t wanted) {
  // Leave room for the rest of the program (files, the web view, OBS…).
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return wanted;
  const std::size_t cur = static_cast<std::size_t>(lim.rlim_cur);
  return cur > 512 ? std::min(wanted, cur - 256) : std::min(wanted, cur / 2);
}

void raise_fd_limit_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
    const rlim_t want = lim.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(lim.rlim_max, 65536);
    if (lim.rlim_cur < want) {
      lim.rlim_cur = want;
      setrlimit(RLIMIT_NOFILE, &lim);
    }
  });
}

}  // namespace

// --- listener ------------------------------------------------------------------------

Result<Listener> bind_listener(const asio::any_io_executor& ex, ConnectionExecutor connection_executor,
                               const tcp::endpoint& address) {
  // Opened by hand for close-on-exec: a child process (the browser the opener
  // starts) must not inherit the listener and keep the port bound.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return make_error(os_error_text({errno, boost::system::system_category()}));
  tcp::acceptor acceptor(ex);
  boost::system::error_code ec;
  acceptor.assign(tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return make_error(os_error_text(ec));
  }
  // Lets a restart bind while connections of the previous server linger in
  // TIME_WAIT; a port another socket listens on still fails.
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(address, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return make_error(os_error_text(ec));
  return Listener{std::move(acceptor), std::move(connection_executor)};
}

// --- accepting -----------------------------------------------------------------------

void Server::Core::start_connection(int fd) {
  tcp::socket socket(connection_executor());
  boost::system::error_code ec;
  socket.assign(tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  open->fetch_add(1);
  auto conn = std::make_shared<Connection>(shared_from_this(), std::move(socket));
  add(conn);
  asio::co_spawn(conn->executor(), conn->run(), asio::detached);
}

rt::Task<std::string> Server::Core::accept_loop() {
  const std::size_t max_open = fd_budget(limits.max_connections);
  for (;;) {
    if (stopping.load()) co_return std::string();
    if (open->load() >= max_open) {
      // Full: leave further peers in the backlog until a connection ends.
      co_await rt::sleep_for(10ms);
      continue;
    }
    auto [ec] = co_await listener.async_wait(tcp::acceptor::wait_read, use_tuple);
    if (stopping.load()) co_return std::string();
    if (ec) co_return os_error_text(ec);
    for (int batch = 0; batch < 64 && open->load() < max_open; ++batch) {
      const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        start_connection(fd);
        continue;
      }
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) break;
      if (err == EINTR || err == ECONNABORTED || err == EPROTO || err == EPERM) continue;
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        // Out of descriptors or memory for a moment: wait instead of spinning.
        co_await rt::sleep_for(100ms);
        break;
      }
      co_return os_error_text({err, boost::system::system_category()});
    }
  }
}

void Server::Core::begin_shutdown() {
  asio::post(strand, [self = shared_from_this()] {
    if (self->stopping.exchange(true)) return;
    boost::system::error_code ec;
    self->listener.close(ec);
    const auto conns = self->snapshot();
    for (const auto& c : conns) asio::post(c->executor(), [c] { c->close_if_idle(); });
    bool now_drained = false;
    {
      std::lock_guard l(self->m);
      now_drained = self->http_connections.empty();
    }
    if (now_drained) self->drained.cancel();
  });
}

rt::Task<void> Server::Core::sweep(std::weak_ptr<Core> weak) {
  for (;;) {
    co_await rt::sleep_for(500ms);
    auto core = weak.lock();
    if (!core) co_return;
    const auto now = Clock::now().time_since_epoch().count();
    std::vector<std::shared_ptr<Connection>> expired;
    {
      std::lock_guard l(core->m);
      for (const auto& c : core->http_connections) {
        const auto d = c->deadline();
        if (d != 0 && d <= now) expired.push_back(c);
      }
    }
    for (auto& c : expired) asio::post(c->executor(), [c, now] { c->check_deadline(now); });
  }
}

Server::Server(Listener listener, Router router, Limits limits) {
  raise_fd_limit_once();
  boost::system::error_code ec;
  port_ = listener.acceptor.local_endpoint(ec).port();
  core_ = std::make_shared<Core>(std::move(listener), std::move(router), limits);
}

Server::~Server() = default;

rt::Task<std::string> Server::serve() {
  auto core = core_;
  asio::co_spawn(core->pool, Core::sweep(core), asio::detached);
  auto loop = core->accept_loop();
  co_return co_await asio::co_spawn(core->strand, std::move(loop), asio::use_awaitable);
}

void Server::shutdown() { core_->begin_shutdown(); }

rt::Task<void> Server::wait_drained() {
  auto core = core_;
  co_await core->drained.cancelled();
}


}  // namespace brevalon::server::web
