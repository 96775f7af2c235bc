// The local server's small HTTP framework on Boost.Beast: a router with exact
// paths and method routing, the CORS layer, body/JSON/query extraction with
// their rejections, the WebSocket upgrade, and the connection handling with its
// timeouts, limits and graceful shutdown.
#pragma once

#include "platform/json_reader.hpp"
#include "platform/runtime.hpp"
#include "server/frame_guard.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brevalon::server::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// A WebSocket over a connection whose incoming frames are held to the frame limit.
using WebSocket = beast::websocket::stream<FrameGuard<tcp::socket>>;

struct Response {
  unsigned status = 200;
  std::string_view content_type;  // a fixed media type; empty: no content-type header
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // further headers
  // The CORS headers of a response that is not a pre-flight, written after
  // the others (set by add_cors_headers).
  bool cors = false;
};

Response text_response(unsigned status, std::string body);  // text/plain; charset=utf-8
Response json_response(std::string json_text);              // application/json
Response html_response(std::string html);                   // text/html; charset=utf-8

// What reading a request body gave.
struct BodyRead {
  enum class Outcome { Ok, TooLarge, Failed } outcome = Outcome::Ok;
  std::string body;    // Ok
  std::string reason;  // Failed
};

// Runs a WebSocket session on the upgraded connection; the socket closes when
// it returns.
using SessionFn = std::function<rt::Task<void>(WebSocket&)>;

// One request as a handler sees it. The body is read only when a handler asks.
class Request {
 public:
  virtual ~Request() = default;
  virtual http::verb method() const = 0;
  virtual unsigned version() const = 0;  // 10 or 11
  virtual std::string_view path() const = 0;
  virtual std::string_view query() const = 0;  // after '?', empty without one
  virtual std::optional<std::string_view> header(http::field name) const = 0;
  // The whole body, at most limit bytes; only once.
  virtual rt::Task<BodyRead> read_body(std::size_t limit) = 0;
  // Whether the connection can be switched to another protocol.
  virtual bool can_upgrade() const = 0;
  // Hands the connection to fn once the 101 reply has been written.
  virtual void set_upgrade(SessionFn fn) = 0;
};

// A handler's input that could not be extracted: the rejection to answer with.
template <class T>
class Extracted {
 public:
  Extracted(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Extracted(Response rejection)                                         // NOLINT(google-explicit-constructor)
      : v_(std::in_place_index<1>, std::move(rejection)) {}
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  Response& rejection() { return std::get<1>(v_); }

 private:
  std::variant<T, Response> v_;
};

// --- extractors --------------------------------------------------------------

inline constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;

// "application/json", "application/json; charset=…", "application/x+json".
bool is_json_content_type(std::string_view value);

// The JSON body text: content type checked first, then the body buffered.
rt::Task<Extracted<std::string>> json_body_text(Request& req);

// The 400/422 rejection for a body that does not read as the target type.
Response json_body_rejection(const json::ReadError& error);

// The JSON body read as a record.
template <class T>
rt::Task<Extracted<T>> json_body(Request& req, const json::RecordSpec<T>& spec) {
  Extracted<std::string> text = co_await json_body_text(req);
  if (!text.ok()) co_return std::move(text.rejection());
  auto record = json::read_record_text(text.value(), spec);
  if (!record) co_return json_body_rejection(record.error());
  co_return std::move(record.value());
}

// The 400 rejection for a query string that does not read as the target type.
Response query_rejection(std::string_view reason);

// The checks of a WebSocket handshake; on success, on_upgrade gives the 101.
class WebSocketUpgrade {
 public:
  static Extracted<WebSocketUpgrade> from_request(Request& req);
  Response on_upgrade(SessionFn session);

 private:
  explicit WebSocketUpgrade(Request* req) : req_(req) {}
  Request* req_;
};

// --- router ------------------------------------------------------------------

using Handler = std::function<rt::Task<Response>(Request&)>;
// A handler that answers without waiting for anything: it runs in place,
// without a task of its own.
using ImmediateHandler = std::function<Response(Request&)>;

// Exact-path routes with method routing (GET routes answer HEAD too), wrapped
// in the CORS layer: every OPTIONS request is a pre-flight answered here.
class Router {
 public:
  Router& route(std::string path, http::verb method, Handler handler);
  Router& route_immediate(std::string path, http::verb method, ImmediateHandler handler);
  // The answer when it needs no waiting (pre-flights, 404, 405 and immediate
  // routes); otherwise empty, with the route's handler in `later`.
  std::optional<Response> handle_now(Request& req, const Handler*& later) const;
  // The answer of what handle_now left for later.
  static rt::Task<Response> handle_later(const Handler& later, Request& req);

 private:
  struct Route {
    std::string path;
    http::verb method;
    Handler handler;
    ImmediateHandler immediate;
  };
  const Route* find(Request& req, std::string& allow) const;
  std::vector<Route> routes_;
};

// Gives the response the CORS headers of one that is not a pre-flight.
void add_cors_headers(Response& res);
// Those headers, names and values, in the order they are written.
const std::vector<std::pair<std::string, std::string>>& cors_headers();
Response preflight_response();

// --- serving -----------------------------------------------------------------

struct Limits {
  // A request head must arrive within this time (also the keep-alive idle time).
  std::chrono::milliseconds header_timeout{std::chrono::seconds(30)};
  // A request body must arrive within this time once its head is in.
  std::chrono::milliseconds body_timeout{std::chrono::seconds(60)};
  // Writing a response (and a WebSocket handshake) must end within this time.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  std::size_t header_limit = 16 * 1024;
  // Open connections, WebSocket sessions included; further peers wait in the
  // listen backlog. Also kept below the process's file descriptor limit.
  // Sessions take at most 7/8 of them (a further handshake is answered 503),
  // so that plain requests always find a slot.
  std::size_t max_connections = 16384;
};

// Gives the executor a new connection runs on (a single-threaded loop, so a
// connection's operations never cross threads).
using ConnectionExecutor = std::function<asio::any_io_executor()>;

// A bound, listening socket and where its connections are to run.
struct Listener {
  tcp::acceptor acceptor;
  ConnectionExecutor connection_executor;
};

// Binds and listens on the address (close-on-exec, address reuse for quick
// restarts). The error text is the OS text and " (os error N)".
Result<Listener> bind_listener(const asio::any_io_executor& ex, ConnectionExecutor connection_executor,
                               const tcp::endpoint& address);

class Server {
 public:
  Server(Listener listener, Router router, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Accepts and serves until shutdown() or an error of the listener, then
  // returns that error (empty after a shutdown). Connections go on serving.
  rt::Task<std::string> serve();
  // Stops accepting, closes the listener, closes idle keep-alive connections
  // and lets the others finish their current request. Safe from any thread.
  void shutdown();
  // Completes once shutdown() was called and no HTTP connection is left
  // (upgraded WebSocket sessions are not waited for).
  rt::Task<void> wait_drained();

  std::uint16_t local_port() const { return port_; }

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::uint16_t port_ = 0;
};

// "<OS text> (os error N)"
std::string os_error_text(const boost::system::error_code& ec);

}  // namespace brevalon::server::web
