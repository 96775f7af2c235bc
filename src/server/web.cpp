#include "server/web.hpp"

#include "platform/cancellation.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_set>

namespace brevalon::server::web {

namespace {

constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";
constexpr std::uint64_t kMaxFrame = 16ull * 1024 * 1024;
constexpr std::uint64_t kMaxMessage = 64ull * 1024 * 1024;
constexpr auto kLinger = std::chrono::seconds(2);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// IMF-fixdate of the current second, formatted once per second per thread.
std::string_view http_date() {
  thread_local std::time_t cached = -1;
  thread_local char text[40];
  const std::time_t now = std::time(nullptr);
  if (now != cached) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    cached = now;
  }
  return text;
}

}  // namespace

std::string os_error_text(const boost::system::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// --- responses and CORS --------------------------------------------------------

Response text_response(unsigned status, std::string body) {
  return Response{status, "text/plain; charset=utf-8", std::move(body), {}};
}
Response json_response(std::string json_text) { return Response{200, "application/json", std::move(json_text), {}}; }
Response html_response(std::string html) { return Response{200, "text/html; charset=utf-8", std::move(html), {}}; }

void add_cors_headers(Response& res) {
  res.headers.emplace_back("vary", kVary);
  res.headers.emplace_back("access-control-allow-origin", "*");
  res.headers.emplace_back("access-control-expose-headers", "*");
}

Response preflight_response() {
  Response res{200, {}, {}, {}};
  res.headers.emplace_back("access-control-allow-origin", "*");
  res.headers.emplace_back("access-control-allow-methods", "*");
  res.headers.emplace_back("access-control-allow-headers", "*");
  res.headers.emplace_back("vary", kVary);
  return res;
}

// --- extractors ------------------------------------------------------------------

bool is_json_content_type(std::string_view value) {
  const std::string_view media = trim(value.substr(0, value.find(';')));
  const auto slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view type = media.substr(0, slash);
  const std::string_view subtype = media.substr(slash + 1);
  if (!beast::iequals(type, "application")) return false;
  if (beast::iequals(subtype, "json")) return true;
  return subtype.size() > 5 && beast::iequals(subtype.substr(subtype.size() - 5), "+json");
}

rt::Task<Extracted<std::string>> json_body_text(Request& req) {
  const auto type = req.header(http::field::content_type);
  if (!type || !is_json_content_type(*type))
    co_return text_response(415, "Expected request with `Content-Type: application/json`");
  BodyRead body = co_await req.read_body(kBodyLimit);
  switch (body.outcome) {
    case BodyRead::Outcome::Ok: co_return std::move(body.body);
    case BodyRead::Outcome::TooLarge:
      co_return text_response(413, "Failed to buffer the request body: length limit exceeded");
    case BodyRead::Outcome::Failed: break;
  }
  co_return text_response(400, "Failed to buffer the request body: " + body.reason);
}

Response json_body_rejection(const json::ReadError& error) {
  if (error.is_syntax) return text_response(400, "Failed to parse the request body as JSON: " + error.display());
  return text_response(422, "Failed to deserialize the JSON body into the target type: " + error.display());
}

Response query_rejection(std::string_view reason) {
  return text_response(400, "Failed to deserialize query string: " + std::string(reason));
}

Extracted<WebSocketUpgrade> WebSocketUpgrade::from_request(Request& req) {
  if (req.method() != http::verb::get) return text_response(405, "Request method must be `GET`");
  const auto connection = req.header(http::field::connection);
  if (!connection || !http::token_list{*connection}.exists("upgrade"))
    return text_response(400, "Connection header did not include 'upgrade'");
  const auto upgrade = req.header(http::field::upgrade);
  if (!upgrade || !beast::iequals(trim(*upgrade), "websocket"))
    return text_response(400, "`Upgrade` header did not include 'websocket'");
  const auto key = req.header(http::field::sec_websocket_key);
  if (!key) return text_response(400, "`Sec-WebSocket-Key` header missing");
  // A valid key is the base64 of 16 bytes; Beast cannot answer longer ones.
  if (trim(*key).size() > 24) return text_response(400, "`Sec-WebSocket-Key` header is not a valid key");
  const auto version = req.header(http::field::sec_websocket_version);
  if (!version || trim(*version) != "13")
    return text_response(400, "`Sec-WebSocket-Version` header did not include '13'");
  if (!req.can_upgrade())
    return text_response(426, "WebSocket request couldn't be upgraded since no upgrade state was present");
  return WebSocketUpgrade(&req);
}

Response WebSocketUpgrade::on_upgrade(SessionFn session) {
  req_->set_upgrade(std::move(session));
  return Response{101, {}, {}, {}};
}

// --- router ------------------------------------------------------------------------

Router& Router::route(std::string path, http::verb method, Handler handler) {
  routes_.push_back(Route{std::move(path), method, std::move(handler)});
  return *this;
}

rt::Task<Response> Router::handle(Request& req) const {
  const http::verb method = req.method();
  if (method == http::verb::options) co_return preflight_response();
  const std::string_view path = req.path();
  std::string allow;
  const Route* match = nullptr;
  for (const Route& r : routes_) {
    if (r.path != path) continue;
    if (r.method == method || (method == http::verb::head && r.method == http::verb::get)) {
      match = &r;
      break;
    }
    if (!allow.empty()) allow += ',';
    allow += http::to_string(r.method);
    if (r.method == http::verb::get) allow += ",HEAD";
  }
  Response res;
  if (match) {
    res = co_await match->handler(req);
  } else if (!allow.empty()) {
    res = Response{405, {}, {}, {{"allow", allow}}};
  } else {
    res = Response{404, {}, {}, {}};
  }
  add_cors_headers(res);
  co_return res;
}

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

// --- connections ---------------------------------------------------------------------

class Connection;

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Core(Listener l, Router r, Limits lim)
      : pool(l.acceptor.get_executor()),
        strand(asio::make_strand(pool)),
        connection_executor(std::move(l.connection_executor)),
        listener(std::move(l.acceptor)),
        router(std::move(r)),
        limits(lim) {}

  asio::any_io_executor pool;
  asio::any_io_executor strand;  // the listener's: accepting and shutting down
  ConnectionExecutor connection_executor;
  tcp::acceptor listener;
  Router router;
  Limits limits;
  std::atomic<bool> stopping{false};
  std::mutex m;
  std::unordered_set<std::shared_ptr<Connection>> http_connections;  // guarded by m
  // Open sockets, WebSocket sessions included; outlives the core.
  std::shared_ptr<std::atomic<std::size_t>> open = std::make_shared<std::atomic<std::size_t>>(0);
  rt::CancellationToken drained;

  void add(const std::shared_ptr<Connection>& c) {
    std::lock_guard l(m);
    http_connections.insert(c);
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
  void begin_shutdown();
  rt::Task<std::string> accept_loop();
  static rt::Task<void> sweep(std::weak_ptr<Core> weak);
};

namespace {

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

  rt::Task<BodyRead> read_body(std::size_t limit) override {
    if (body_read_) co_return BodyRead{BodyRead::Outcome::Failed, {}, "the body was already read"};
    body_read_ = true;
    if (head_->is_done()) co_return BodyRead{};
    if (auto len = head_->content_length(); len && *len > limit) co_return BodyRead{BodyRead::Outcome::TooLarge, {}, {}};
    if (auto expect = header(http::field::expect); expect && version() >= 11 && beast::iequals(*expect, "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      arm(core_->limits.write_timeout);
      auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(kContinue), use_tuple);
      if (ec) co_return BodyRead{BodyRead::Outcome::Failed, {}, ec.message()};
    }
    body_.emplace(std::move(*head_));
    hdr_ = &body_->get();
    body_->body_limit(limit);
    arm(core_->limits.body_timeout);
    auto [ec, n] = co_await http::async_read(socket_, buffer_, *body_, use_tuple);
    disarm();
    if (ec == http::error::body_limit) co_return BodyRead{BodyRead::Outcome::TooLarge, {}, {}};
    if (ec) co_return BodyRead{BodyRead::Outcome::Failed, {}, timed_out_ ? "request body timed out" : ec.message()};
    co_return BodyRead{BodyRead::Outcome::Ok, std::move(body_->get().body()), {}};
  }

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
  Clock::rep deadline() const { return deadline_.load(std::memory_order_relaxed); }
  asio::any_io_executor executor() { return socket_.get_executor(); }

 private:
  void arm(std::chrono::milliseconds d) {
    deadline_.store((Clock::now() + d).time_since_epoch().count(), std::memory_order_relaxed);
  }
  void disarm() { deadline_.store(0, std::memory_order_relaxed); }

  rt::Task<bool> write_response(Response& res, bool head_only, bool keep_alive);
  rt::Task<void> write_bare(unsigned status);
  rt::Task<void> linger_close();
  rt::Task<void> run_websocket(std::vector<std::pair<std::string, std::string>> headers);
  void parse_target();

  std::shared_ptr<Server::Core> core_;
  tcp::socket socket_;
  beast::flat_buffer buffer_{64 * 1024};
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  const http::request_header<>* hdr_ = nullptr;
  std::string path_;
  std::string query_;
  bool body_read_ = false;
  bool keep_alive_ = false;
  SessionFn upgrade_;
  std::atomic<Clock::rep> deadline_{0};
  bool timed_out_ = false;
  bool idle_ = false;
};

void Connection::parse_target() {
  std::string_view t(hdr_->target().data(), hdr_->target().size());
  // absolute-form: drop scheme and authority
  if (const auto scheme = t.find("://"); scheme != std::string_view::npos && t.front() != '/') {
    const auto slash = t.find('/', scheme + 3);
    t = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
  }
  const auto q = t.find('?');
  path_.assign(t.substr(0, q));
  if (q == std::string_view::npos)
    query_.clear();
  else
    query_.assign(t.substr(q + 1));
}

rt::Task<bool> Connection::write_response(Response& res, bool head_only, bool keep_alive) {
  std::string out;
  out.reserve(256 + (head_only ? 0 : res.body.size()));
  out += "HTTP/1.1 ";
  out += std::to_string(res.status);
  out += ' ';
  const auto reason = http::obsolete_reason(static_cast<http::status>(res.status));
  out.append(reason.data(), reason.size());
  out += "\r\n";
  if (!res.content_type.empty()) {
    out += "content-type: ";
    out += res.content_type;
    out += "\r\n";
  }
  for (const auto& [name, value] : res.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (!keep_alive)
    out += "connection: close\r\n";
  else if (version() < 11)
    out += "connection: keep-alive\r\n";
  out += "content-length: ";
  out += std::to_string(res.body.size());
  out += "\r\ndate: ";
  out += http_date();
  out += "\r\n\r\n";
  std::array<asio::const_buffer, 2> buffers{asio::buffer(out), asio::buffer(res.body)};
  if (head_only) buffers[1] = asio::const_buffer();
  arm(core_->limits.write_timeout);
  auto [ec, n] = co_await asio::async_write(socket_, buffers, use_tuple);
  disarm();
  co_return !ec;
}

// For requests that never reached the router (unparsable heads).
rt::Task<void> Connection::write_bare(unsigned status) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  out.append(reason.data(), reason.size());
  out += "\r\nconnection: close\r\ncontent-length: 0\r\ndate: ";
  out += http_date();
  out += "\r\n\r\n";
  arm(core_->limits.write_timeout);
  co_await asio::async_write(socket_, asio::buffer(out), use_tuple);
  disarm();
}

// Ends our side and reads what the peer still sends for a moment, so that an
// unread request body does not turn the close into a reset that could destroy
// the response before the peer has read it.
rt::Task<void> Connection::linger_close() {
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (!ec) {
    arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLinger));
    std::array<char, 16 * 1024> sink;
    for (;;) {
      auto [rec, n] = co_await socket_.async_read_some(asio::buffer(sink), use_tuple);
      if (rec) break;
    }
    disarm();
  }
  socket_.close(ec);
}

rt::Task<void> Connection::run() {
  const auto self = shared_from_this();
  struct Leave {
    std::shared_ptr<Connection> self;
    std::shared_ptr<std::atomic<std::size_t>> open;
    bool registered = true;
    ~Leave() {
      if (registered) self->core_->remove(self);
      open->fetch_sub(1);
    }
  } leave{self, core_->open};

  for (;;) {
    if (core_->stopping.load()) break;
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(core_->limits.header_limit));
    // The body's limit is the reader's business (read_body), not the head's.
    head_->body_limit(boost::none);
    body_.reset();
    hdr_ = &head_->get();
    body_read_ = false;
    upgrade_ = nullptr;

    idle_ = buffer_.size() == 0;
    arm(core_->limits.header_timeout);
    auto [ec, n] = co_await http::async_read_header(socket_, buffer_, *head_, use_tuple);
    idle_ = false;
    disarm();
    if (ec) {
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        co_await write_bare(431);
        co_await linger_close();
      } else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message) {
        co_await write_bare(400);
        co_await linger_close();
      }
      break;
    }
    hdr_ = &head_->get();
    keep_alive_ = head_->get().keep_alive();
    parse_target();

    Response res;
    try {
      res = co_await core_->router.handle(*this);
    } catch (const std::exception&) {
      // A failing handler ends its connection without an answer.
      break;
    }

    if (res.status == 101 && upgrade_) {
      leave.registered = false;
      core_->remove(self);
      co_await run_websocket(std::move(res.headers));
      co_return;
    }

    const bool body_done = body_ ? body_->is_done() : head_->is_done();
    const bool keep_alive = keep_alive_ && body_done && !core_->stopping.load() && res.status != 101;
    const bool head_only = hdr_->method() == http::verb::head;
    if (!co_await write_response(res, head_only, keep_alive)) break;
    if (!keep_alive) {
      if (body_done) {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
      } else {
        co_await linger_close();
      }
      break;
    }
    // Keep the buffer small between requests.
    if (buffer_.size() == 0 && buffer_.capacity() > 16 * 1024) buffer_.shrink_to_fit();
  }
}

rt::Task<void> Connection::run_websocket(std::vector<std::pair<std::string, std::string>> headers) {
  namespace websocket = beast::websocket;
  // Beast checks the handshake again; give it the request in its plain form.
  http::request<http::empty_body> hs;
  hs.version(11);
  hs.method(http::verb::get);
  hs.target(path_);
  hs.set(http::field::host, header(http::field::host).value_or("localhost"));
  hs.set(http::field::connection, "upgrade");
  hs.set(http::field::upgrade, "websocket");
  hs.set(http::field::sec_websocket_key, trim(*header(http::field::sec_websocket_key)));
  hs.set(http::field::sec_websocket_version, "13");
  SessionFn session = std::move(upgrade_);
  head_.reset();
  body_.reset();
  hdr_ = nullptr;

  WebSocket ws(FrameGuard<tcp::socket>(std::move(socket_), kMaxFrame));
  ws.read_message_max(kMaxMessage);
  ws.auto_fragment(false);
  websocket::stream_base::timeout t{};
  t.handshake_timeout = core_->limits.write_timeout;
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
  ws.set_option(websocket::stream_base::decorator([headers = std::move(headers)](websocket::response_type& r) {
    for (const auto& [name, value] : headers) r.insert(name, value);
  }));
  // Bytes the peer sent after its handshake (it should wait for ours).
  auto [ec] = co_await ws.async_accept(hs, use_tuple);
  if (ec) co_return;
  core_.reset();  // a session keeps nothing of the server alive
  co_await session(ws);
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
