#include "server/web_connection.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>

namespace brevalon::server::web {

namespace {

constexpr std::uint64_t kMaxFrame = 16ull * 1024 * 1024;
constexpr std::uint64_t kMaxMessage = 64ull * 1024 * 1024;
constexpr auto kLinger = std::chrono::seconds(2);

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

rt::Task<BodyRead> Connection::read_body(std::size_t limit) {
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

namespace {

// The CORS block of ordinary responses, rendered once.
const std::string& cors_block() {
  static const std::string block = [] {
    std::string b;
    for (const auto& [name, value] : cors_headers()) b.append(name).append(": ").append(value).append("\r\n");
    return b;
  }();
  return block;
}

void append_number(std::string& out, std::size_t v) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

}  // namespace

// What the buffer holds of the head, given to the parser: need_more until it
// is whole. With the reads in run(), this is http::async_read_header without
// its two layers of composed operations per request; a head already in the
// buffer (a pipelined request) is taken without a read.
boost::system::error_code Connection::parse_buffered_head() {
  if (buffer_.size() == 0) return http::error::need_more;
  boost::system::error_code ec;
  buffer_.consume(head_->put(buffer_.data(), ec));
  return ec;
}

void Connection::build_head(const Response& res, bool keep_alive) {
  using namespace std::string_view_literals;
  // The head is built in the connection's own buffer, which keeps its
  // capacity from one response to the next.
  std::string& out = out_;
  // Everything before the length is the same as the last response's when
  // the status, type, headers and connection handling are: it is kept.
  const HeadKey key{res.status, res.content_type, res.cors, !keep_alive ? 0 : version() < 11 ? 1 : 2};
  if (res.headers.empty() && head_prefix_ != 0 && key == head_key_) {
    out.resize(head_prefix_);
  } else {
    build_head_prefix(res, key.connection);
    head_key_ = key;
    head_prefix_ = res.headers.empty() ? out.size() : 0;
  }
  out += "content-length: "sv;
  append_number(out, res.body.size());
  out += "\r\ndate: "sv;
  out += http_date();
  out += "\r\n\r\n"sv;
}

void Connection::build_head_prefix(const Response& res, int connection) {
  using namespace std::string_view_literals;
  std::string& out = out_;
  out.clear();
  if (res.status == 200) {
    out += "HTTP/1.1 200 OK\r\n"sv;
  } else {
    out += "HTTP/1.1 "sv;
    append_number(out, res.status);
    out += ' ';
    const auto reason = http::obsolete_reason(static_cast<http::status>(res.status));
    out.append(reason.data(), reason.size());
    out += "\r\n"sv;
  }
  if (!res.content_type.empty()) {
    out += "content-type: "sv;
    out += res.content_type;
    out += "\r\n"sv;
  }
  for (const auto& [name, value] : res.headers) {
    out += name;
    out += ": "sv;
    out += value;
    out += "\r\n"sv;
  }
  if (res.cors) out += cors_block();
  if (connection == 0)
    out += "connection: close\r\n"sv;
  else if (connection == 1)
    out += "connection: keep-alive\r\n"sv;
}

// Written at once when the socket takes it all, as it nearly always does:
// that spares a round through the event loop per response.
std::optional<std::size_t> Connection::send_now(std::string_view body) {
  iovec parts[2] = {{out_.data(), out_.size()}, {const_cast<char*>(body.data()), body.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = body.empty() ? 1 : 2;
  ssize_t sent;
  do {
    sent = ::sendmsg(socket_.native_handle(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent >= 0) return static_cast<std::size_t>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  return std::nullopt;
}

rt::Task<bool> Connection::send_rest(std::string_view body, std::size_t done) {
  std::array<asio::const_buffer, 2> rest{asio::buffer(out_), asio::buffer(body.data(), body.size())};
  if (done >= out_.size()) {
    rest[0] = asio::const_buffer();
    rest[1] += done - out_.size();
  } else {
    rest[0] += done;
  }
  arm(core_->limits.write_timeout);
  auto [ec, n] = co_await asio::async_write(socket_, rest, use_tuple);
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
      // The slot first: one closed to make room must not look to the accept
      // loop, for a moment, like neither a free slot nor one on its way.
      open->fetch_sub(1);
      if (registered) self->core_->remove(self);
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
    head_since_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    auto ec = parse_buffered_head();
    while (ec == http::error::need_more) {
      const std::size_t size = beast::read_size(buffer_, 65536);
      if (size == 0) {
        ec = http::error::buffer_overflow;
        break;
      }
      auto [rec, n] = co_await socket_.async_read_some_drained(buffer_.prepare(size), use_tuple);
      buffer_.commit(n);
      if (n > 0 && progress() == Progress::silent) progress_.store(Progress::first_head, std::memory_order_relaxed);
      if (rec == asio::error::eof) {
        if (!head_->got_some())
          ec = http::error::end_of_stream;
        else
          head_->put_eof(ec);  // a head cut short: partial_message
        break;
      }
      ec = rec ? rec : parse_buffered_head();
    }
    idle_ = false;
    head_since_.store(0, std::memory_order_relaxed);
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
    progress_.store(Progress::between_requests, std::memory_order_relaxed);
    hdr_ = &head_->get();
    keep_alive_ = head_->get().keep_alive();
    parse_target();

    Response res;
    try {
      // Most routes answer at once: no task is started for them.
      const Handler* later = nullptr;
      if (auto now = core_->router.handle_now(*this, later))
        res = std::move(*now);
      else
        res = co_await Router::handle_later(*later, *this);
    } catch (const std::exception&) {
      // A failing handler ends its connection without an answer.
      break;
    }

    if (res.status == 101 && upgrade_) {
      auto sessions = core_->sessions;
      if (sessions->fetch_add(1) < core_->max_sessions) {
        struct Session {
          std::shared_ptr<std::atomic<std::size_t>> count;
          ~Session() { count->fetch_sub(1); }
        } session{std::move(sessions)};
        leave.registered = false;
        core_->remove(self);
        if (res.cors) res.headers.insert(res.headers.end(), cors_headers().begin(), cors_headers().end());
        co_await run_websocket(std::move(res.headers));
        co_return;
      }
      // Full: the connection goes too, so that its slot serves plain requests.
      sessions->fetch_sub(1);
      upgrade_ = nullptr;
      res = text_response(503, "Too many WebSocket sessions are open");
      add_cors_headers(res);
      keep_alive_ = false;
    }

    const bool body_done = body_ ? body_->is_done() : head_->is_done();
    const bool keep_alive = keep_alive_ && body_done && !core_->stopping.load() && res.status != 101;
    const bool head_only = hdr_->method() == http::verb::head;
    build_head(res, keep_alive);
    const std::string_view body = head_only ? std::string_view() : std::string_view(res.body);
    const auto sent = send_now(body);
    if (!sent) break;
    if (*sent < out_.size() + body.size() && !co_await send_rest(body, *sent)) break;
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
  hs.set(http::field::sec_websocket_key, trim_ows(*header(http::field::sec_websocket_key)));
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

}  // namespace brevalon::server::web
