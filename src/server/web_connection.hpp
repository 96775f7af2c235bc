// The local server's connection handling, shared by its two units: the
// connection (reading requests, writing responses, the WebSocket hand-over)
// and the server core (accepting, limits, timeouts, shutdown). Not for use
// outside src/server/web*.cpp.
#pragma once

#include "platform/cancellation.hpp"
#include "server/drained_read.hpp"
#include "server/web.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brevalon::server::web {

using Clock = std::chrono::steady_clock;
inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Leading and trailing blanks and tabs (HTTP's optional white space) removed.
std::string_view trim_ows(std::string_view s);

class Connection;

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Core(Listener l, Router r, Limits lim);

  asio::any_io_executor pool;
  asio::any_io_executor strand;  // the listener's: accepting and shutting down
  ConnectionExecutor connection_executor;
  tcp::acceptor listener;
  Router router;
  Limits limits;
  // Open connections at most (within the descriptor limit), and of them
  // WebSocket sessions at most: the rest is kept for plain requests.
  std::size_t max_open;
  std::size_t max_sessions;
  std::atomic<bool> stopping{false};
  std::mutex m;
  std::unordered_set<std::shared_ptr<Connection>> http_connections;  // guarded by m
  // Open sockets, WebSocket sessions included, and the sessions alone; both
  // outlive the core.
  std::shared_ptr<std::atomic<std::size_t>> open = std::make_shared<std::atomic<std::size_t>>(0);
  std::shared_ptr<std::atomic<std::size_t>> sessions = std::make_shared<std::atomic<std::size_t>>(0);
  rt::CancellationToken drained;

  bool sweeping = false;  // guarded by m: a sweep runs while connections are open

  void add(const std::shared_ptr<Connection>& c) {
    bool start_sweep = false;
    {
      std::lock_guard l(m);
      http_connections.insert(c);
      start_sweep = !std::exchange(sweeping, true);
    }
    if (start_sweep) start_sweeping();
  }
  void remove(const std::shared_ptr<Connection>& c) {
    bool now_drained = false;
    {
      std::lock_guard l(m);
      http_connections.erase(c);
      now_drained = stopping && http_connections.empty();
    }
    if (now_drained) drained.cancel();
  }
  std::vector<std::shared_ptr<Connection>> snapshot() {
    std::lock_guard l(m);
    return {http_connections.begin(), http_connections.end()};
  }

  void start_connection(int fd);
  // Full, and peers wait in the backlog: as many connections that wait for a
  // request head are closed to give them their slots (silent peers first,
  // keep-alive clients between requests last; the longest wait first).
  std::size_t waiting_peers();
  void make_room_for_waiting_peers(std::size_t waiting);
  void begin_shutdown();
  rt::Task<std::string> accept_loop();
  void start_sweeping();
  static rt::Task<void> sweep(std::weak_ptr<Core> weak);
};

// One accepted HTTP connection: reads requests one after the other, hands each
// to the router and writes its response; an upgraded one becomes a WebSocket
// session.
//
// It holds a plain tcp::socket, not a beast::tcp_stream. With a timeout set, a
// tcp_stream arms a timer and waits on it for every read and write; here each
// operation stores one deadline in an atomic, and the server's sweep closes the
// connections whose deadline has passed, twice a second for all of them while
// any is open (an idle server does not wake). With thousands of keep-alive
// connections that is one store per operation instead of a timer-queue insert
// and cancel. The plain socket also moves as it is into the WebSocket's
// FrameGuard at the upgrade.
class Connection final : public Request, public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Server::Core> core, tcp::socket socket)
      : core_(std::move(core)), socket_(std::move(socket)) {}

  // --- Request ---
  http::verb method() const override { return hdr_->method(); }
  unsigned version() const override { return hdr_->version(); }
  std::string_view path() const override { return path_; }
  std::string_view query() const override { return query_; }
  std::optional<std::string_view> header(http::field name) const override {
    auto it = hdr_->find(name);
    if (it == hdr_->end()) return std::nullopt;
    return it->value();
  }
  bool can_upgrade() const override { return hdr_->version() >= 11; }
  void set_upgrade(SessionFn fn) override { upgrade_ = std::move(fn); }

  rt::Task<BodyRead> read_body(std::size_t limit) override;

  // --- life ---
  rt::Task<void> run();

  // On the connection's executor: closes the socket if its deadline has passed.
  void check_deadline(Clock::rep now) {
    const auto d = deadline_.load(std::memory_order_relaxed);
    if (d == 0 || d > now) return;
    timed_out_ = true;
    boost::system::error_code ec;
    socket_.close(ec);
  }
  // On the connection's executor: closes it if it waits for a request.
  void close_if_idle() {
    if (!idle_) return;
    boost::system::error_code ec;
    socket_.close(ec);
  }
  // Since when it waits for a request head (0: it does not): an idle
  // keep-alive connection, or a peer whose head is still coming.
  Clock::rep waiting_for_head_since() const { return head_since_.load(std::memory_order_relaxed); }
  // How far the peer has come, in the order in which waiting connections
  // give up their slot: one that never sent a byte goes first, a keep-alive
  // client between requests last.
  enum class Progress : std::uint8_t { silent, first_head, between_requests };
  Progress progress() const { return progress_.load(std::memory_order_relaxed); }
  // Set by the server when it picks this connection to make room.
  std::atomic<bool> making_room{false};
  // On the connection's executor: closes it if it still waits for a head
  // and nothing of one is waiting unread, so that its slot serves a peer
  // waiting for one.
  void close_for_waiting_peer() {
    int unread = 0;
    if (head_since_.load(std::memory_order_relaxed) == 0 ||
        (::ioctl(socket_.native_handle(), FIONREAD, &unread) == 0 && unread > 0)) {
      making_room.store(false);
      return;
    }
    boost::system::error_code ec;
    socket_.close(ec);
  }
  Clock::rep deadline() const { return deadline_.load(std::memory_order_relaxed); }
  asio::any_io_executor executor() { return socket_.get_executor(); }

 private:
  void arm(std::chrono::milliseconds d) {
    deadline_.store((Clock::now() + d).time_since_epoch().count(), std::memory_order_relaxed);
  }
  void disarm() { deadline_.store(0, std::memory_order_relaxed); }

  boost::system::error_code parse_buffered_head();
  // A response: its head built in out_, sent with its body at once when the
  // socket takes it (bytes sent, nothing on a failed socket), the rest
  // through the event loop.
  void build_head(const Response& res, bool keep_alive);
  // What comes before the length; connection: 0 close, 1 keep-alive (HTTP/1.0), 2 neither.
  void build_head_prefix(const Response& res, int connection);
  std::optional<std::size_t> send_now(std::string_view body);
  rt::Task<bool> send_rest(std::string_view body, std::size_t done);
  rt::Task<void> write_bare(unsigned status);
  rt::Task<void> linger_close();
  rt::Task<void> run_websocket(std::vector<std::pair<std::string, std::string>> headers);
  void parse_target();

  std::shared_ptr<Server::Core> core_;
  DrainingSocket socket_;
  beast::flat_buffer buffer_{64 * 1024};
  std::string out_;  // the head of the response being written
  // What the first head_prefix_ bytes of out_ were built from (0: nothing kept).
  struct HeadKey {
    unsigned status = 0;
    std::string_view content_type;
    bool cors = false;
    int connection = 0;
    bool operator==(const HeadKey&) const = default;
  };
  HeadKey head_key_;
  std::size_t head_prefix_ = 0;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  const http::request_header<>* hdr_ = nullptr;
  std::string path_;
  std::string query_;
  bool body_read_ = false;
  bool keep_alive_ = false;
  SessionFn upgrade_;
  std::atomic<Clock::rep> deadline_{0};
  std::atomic<Clock::rep> head_since_{0};
  std::atomic<Progress> progress_{Progress::silent};
  bool timed_out_ = false;
  bool idle_ = false;
};

}  // namespace brevalon::server::web
