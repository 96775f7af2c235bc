#include "server/web_connection.hpp"

#include "platform/descriptors.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace brevalon::server::web {

namespace {

using namespace std::chrono_literals;

// Descriptors the connections may take: room is left for the rest of the
// program (files, the web view, OBS…).
std::size_t fd_budget(std::size_t wanted) {
  const std::size_t cur = process::descriptor_limit();
  if (cur == SIZE_MAX) return wanted;
  return cur > 512 ? std::min(wanted, cur - 256) : std::min(wanted, cur / 2);
}

// The share of the connections that WebSocket sessions, which stay open for
// as long as their peers like, may not take: plain requests are always answered.
std::size_t http_reserve(std::size_t max_open) { return std::max<std::size_t>(16, max_open / 8); }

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

Server::Core::Core(Listener l, Router r, Limits lim)
    : pool(l.acceptor.get_executor()),
      strand(asio::make_strand(pool)),
      connection_executor(std::move(l.connection_executor)),
      listener(std::move(l.acceptor)),
      router(std::move(r)),
      limits(lim),
      max_open(fd_budget(lim.max_connections)),
      max_sessions(max_open > http_reserve(max_open) ? max_open - http_reserve(max_open) : 0) {}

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

std::size_t Server::Core::waiting_peers() {
  pollfd peer{listener.native_handle(), POLLIN, 0};
  if (::poll(&peer, 1, 0) != 1 || (peer.revents & POLLIN) == 0) return 0;
  // On a listening socket Linux reports the length of its accept queue here.
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(listener.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_unacked == 0)
    return 1;
  return info.tcpi_unacked;
}

void Server::Core::make_room_for_waiting_peers(std::size_t waiting) {
  struct Candidate {
    Connection::Progress progress;
    Clock::rep since;
    Connection* connection;
    bool operator<(const Candidate& o) const {
      return progress != o.progress ? progress < o.progress : since < o.since;
    }
  };
  std::vector<std::shared_ptr<Connection>> chosen;
  {
    std::lock_guard l(m);
    std::vector<Candidate> candidates;
    std::size_t closing = 0;
    for (const auto& c : http_connections) {
      if (c->making_room.load()) {
        ++closing;  // its slot is on its way
        continue;
      }
      const Clock::rep since = c->waiting_for_head_since();
      if (since != 0) candidates.push_back({c->progress(), since, c.get()});
    }
    if (closing >= waiting) return;
    const std::size_t n = std::min(waiting - closing, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n), candidates.end());
    chosen.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      candidates[i].connection->making_room.store(true);
      chosen.push_back(candidates[i].connection->shared_from_this());
    }
  }
  for (auto& c : chosen) asio::post(c->executor(), [c] { c->close_for_waiting_peer(); });
}

rt::Task<std::string> Server::Core::accept_loop() {
  for (;;) {
    if (stopping.load()) co_return std::string();
    if (open->load() >= max_open) {
      // Full: further peers wait in the backlog until a connection ends.
      // Those waiting there are given the slots of connections that wait for
      // a request head (silent, a head still coming, idle between requests)
      // rather than waiting for those connections' head timeout, as complete
      // requests would behind peers that stopped mid-head or never began
      // while sessions hold the other slots. All of them at once: a flood of
      // silent peers must not outpace the room made for them.
      if (const std::size_t waiting = waiting_peers(); waiting > 0) make_room_for_waiting_peers(waiting);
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

void Server::Core::start_sweeping() { asio::co_spawn(pool, sweep(weak_from_this()), asio::detached); }

rt::Task<void> Server::Core::sweep(std::weak_ptr<Core> weak) {
  for (;;) {
    co_await rt::sleep_for(500ms);
    auto core = weak.lock();
    if (!core) co_return;
    const auto now = Clock::now().time_since_epoch().count();
    std::vector<std::shared_ptr<Connection>> expired;
    {
      std::lock_guard l(core->m);
      // Nothing open: the next connection starts the sweep again.
      if (core->http_connections.empty()) {
        core->sweeping = false;
        co_return;
      }
      for (const auto& c : core->http_connections) {
        const auto d = c->deadline();
        if (d != 0 && d <= now) expired.push_back(c);
      }
    }
    for (auto& c : expired) asio::post(c->executor(), [c, now] { c->check_deadline(now); });
  }
}

Server::Server(Listener listener, Router router, Limits limits) {
  process::raise_descriptor_limit();
  boost::system::error_code ec;
  port_ = listener.acceptor.local_endpoint(ec).port();
  core_ = std::make_shared<Core>(std::move(listener), std::move(router), limits);
}

Server::~Server() {
  if (!core_) return;
  // A connection and the core hold each other until the connection ends; one
  // whose task never ended (the runtime stopped first) would keep both alive.
  std::unordered_set<std::shared_ptr<Connection>> left;
  {
    std::lock_guard l(core_->m);
    left.swap(core_->http_connections);
  }
}

rt::Task<std::string> Server::serve() {
  auto core = core_;
  auto loop = core->accept_loop();
  co_return co_await asio::co_spawn(core->strand, std::move(loop), asio::use_awaitable);
}

void Server::shutdown() { core_->begin_shutdown(); }

rt::Task<void> Server::wait_drained() {
  auto core = core_;
  co_await core->drained.cancelled();
}

}  // namespace brevalon::server::web
