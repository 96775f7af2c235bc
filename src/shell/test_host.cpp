// A loopback WebSocket entry to the command bridge for browser tests and
// benchmarks. Compiled into development/test builds only (never released).
// Protocol: docs/test-host.md.
#ifdef BREVALON_WITH_TEST_HOST

#include "shell/test_host.hpp"

#include "platform/json_reader.hpp"
#include "shell/shell_core.hpp"

#include <sodium.h>
#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace brevalon::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Returns the value of the first pair called name, exactly as sent, with no percent-decoding. From
// "/bridge?token=ab&x=1", "token" gives "ab"; a name without "=" and a missing name both give an
// empty string.
std::string query_param(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}

std::string path_of(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

// sodium_memcmp compares in constant time but needs two buffers of equal length, so the sizes are
// compared first.
bool token_ok(const std::string& given, const std::string& token) {
  return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

// Same API as the object injected into the app's pages.
std::string shim_script(const std::string& ws_url) {
  // The socket address goes in as JSON text, which is also a valid JavaScript string literal. The
  // script connects on the first invoke or listen. When the socket closes it rejects the calls
  // still pending and clears ready, so the next call opens a new connection. Events are matched to
  // listeners inside the page, because the server sends each session all events.
  return R"JS((function () {
  'use strict';
  if (window.__BREVALON__) return;
  const url = )JS" +
         nlohmann::json(ws_url).dump() +
         R"JS(;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1, nextListener = 1, socket = null, ready = null;
  function connect() {
    if (ready) return ready;
    ready = new Promise(function (resolve, reject) {
      socket = new WebSocket(url);
      socket.onopen = function () { resolve(socket); };
      socket.onerror = function () { reject('test host unreachable'); };
      socket.onclose = function () {
        for (const [, p] of pending) p.reject('test host connection closed');
        pending.clear();
        ready = null;
      };
      socket.onmessage = function (ev) {
        const m = JSON.parse(ev.data);
        if (m.event !== undefined) {
          for (const [id, l] of Array.from(listeners)) {
            if (l.event === m.event) { try { l.handler({ event: m.event, id: id, payload: m.payload }); } catch (e) { console.error(e); } }
          }
          return;
        }
        const p = pending.get(m.id);
        if (!p) return;
        pending.delete(m.id);
        if (Object.prototype.hasOwnProperty.call(m, 'err')) p.reject(m.err);
        else if (Object.prototype.hasOwnProperty.call(m, 'bytes')) p.resolve(new Uint8Array(m.bytes).buffer);
        else p.resolve(m.ok);
      };
    });
    return ready;
  }
  function send(msg) {
    return connect().then(function (s) {
      return new Promise(function (resolve, reject) {
        const id = nextId++;
        msg.id = id;
        pending.set(id, { resolve: resolve, reject: reject });
        s.send(JSON.stringify(msg));
      });
    });
  }
  function invoke(cmd, args) {
    if (args === undefined) args = {};
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const b = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return send({ cmd: String(cmd), bytes: Array.from(b) });
    }
    return send({ cmd: String(cmd), args: args });
  }
  function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler: handler });
    connect();
    return Promise.resolve(function () { listeners.delete(id); });
  }
  Object.defineProperty(window, '__BREVALON__', {
    value: Object.freeze({ invoke: invoke, listen: listen, metadata: Object.freeze({ windowLabel: 'main' }) }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

// One bridge connection. run() reads and writer() sends, both on the executor of ws_, which
// accept_loop makes a strand; outbox_, signal_ and closed_ are touched only there and therefore
// need no mutex. Each of the two coroutines holds a shared_ptr to the session while it runs; event
// sink and responders hold weak ones.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The timer serves as a wake-up signal: with its expiry at the maximum time, a wait on it ends
  // only through a cancel.
  Session(std::shared_ptr<ShellCore> core, websocket::stream<beast::tcp_stream> ws)
      : core_(std::move(core)),
        ws_(std::move(ws)),
        signal_(ws_.get_executor(), std::chrono::steady_clock::time_point::max()) {}

  void start(beast::http::request<beast::http::string_body> req) {
    auto self = shared_from_this();
    // The weak pointer keeps the core's sink from prolonging the session's life. The payload is
    // already JSON text and is inserted unquoted, while the event name has to be quoted. Events
    // that arrive before the handshake is done wait in outbox_.
    sink_ = core_->add_event_sink([weak = weak_from_this()](const std::string& event, const std::string& payload) {
      if (auto s = weak.lock()) s->push("{\"event\":" + json::quote(event) + ",\"payload\":" + payload + "}");
    });
    asio::co_spawn(ws_.get_executor(), run(std::move(req)), asio::detached);
  }

  void push(std::string message) {
    // Callers may be on any thread, so the message is posted to the strand instead of being queued
    // directly. The cancel wakes writer() if it is waiting on an empty outbox.
    asio::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
      self->outbox_.push_back(std::move(message));
      self->signal_.cancel_one();
    });
  }

 private:
  // Answers one request. It may be used after the page has gone; the weak pointer then fails to
  // lock and the answer is dropped.
  class Responder : public InvokeResponder {
   public:
    Responder(std::weak_ptr<Session> s, std::string id) : s_(std::move(s)), id_(std::move(id)) {}

   protected:
    void send_ok(std::string json_text) override { send("\"ok\":" + json_text); }
    void send_error(std::string error_text) override { send("\"err\":" + json::quote(error_text)); }
    // Bytes travel as a JSON array of numbers, for example [1,255], which the page script turns
    // back into an ArrayBuffer.
    void send_bytes(std::vector<std::uint8_t> bytes) override { send("\"bytes\":" + nlohmann::json(bytes).dump()); }

   private:
    void send(const std::string& member) {
      // id_ is JSON text already, so it is inserted as it stands: id 7 with the result true
      // becomes {"id":7,"ok":true}.
      if (auto s = s_.lock()) s->push("{\"id\":" + id_ + "," + member + "}");
    }
    std::weak_ptr<Session> s_;
    std::string id_;
  };

  asio::awaitable<void> run(beast::http::request<beast::http::string_body> req) {
    auto self = shared_from_this();
    try {
      // These settings also apply to the handshake, so they have to be in place before
      // async_accept.
      ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
      // The limit is 64 MiB of message text. A byte argument takes up to four characters per byte
      // ("255,"), so about 16 MiB of raw bytes fit in the worst case. A longer message makes the
      // read throw, which ends the session.
      ws_.read_message_max(64 * 1024 * 1024);
      co_await ws_.async_accept(req, asio::use_awaitable);
      // Started only now because nothing may be written to the stream before the handshake is
      // complete.
      asio::co_spawn(ws_.get_executor(), writer(), asio::detached);
      beast::flat_buffer buffer;
      for (;;) {
        co_await ws_.async_read(buffer, asio::use_awaitable);
        handle(beast::buffers_to_string(buffer.data()));
        // async_read appends to the buffer, so without this the next message would be parsed
        // together with the previous one.
        buffer.consume(buffer.size());
      }
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the page went away; the session ends below
    }
    // Reached however the session ends, a failed handshake included. closed_ must be set before
    // the cancel, since the woken writer checks it to decide whether to stop.
    closed_ = true;
    signal_.cancel();
    core_->remove_event_sink(sink_);
  }

  asio::awaitable<void> writer() {
    auto self = shared_from_this();
    try {
      while (!closed_) {
        // No wake-up is lost between this test and the wait: push() changes the outbox on the same
        // strand, which this coroutine gives up only once it is suspended. The error code absorbs
        // the cancel, which is the normal way to wake up.
        if (outbox_.empty()) {
          boost::system::error_code ec;
          co_await signal_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          continue;
        }
        // The message is moved into the coroutine's own frame because its memory must stay valid
        // until the write completes, while push() may alter the outbox meanwhile. Sending from
        // this one loop also keeps writes from overlapping, which the stream does not permit.
        std::string msg = std::move(outbox_.front());
        outbox_.pop_front();
        ws_.text(true);
        co_await ws_.async_write(asio::buffer(msg), asio::use_awaitable);
      }
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the page went away; the reader ends the session
    }
  }

  void handle(const std::string& text) {
    auto m = nlohmann::json::parse(text, nullptr, false);
    // Without an id there is nothing to address an answer to, so such a message is dropped
    // silently.
    if (m.is_discarded() || !m.is_object() || !m.contains("id")) return;
    // Kept as JSON text so that a number or a string comes back in the same form the page sent.
    const std::string id = m["id"].dump();
    auto responder = std::make_shared<Responder>(weak_from_this(), id);
    if (m.contains("cmd") && m["cmd"].is_string()) {
      Invocation inv;
      inv.command = m["cmd"].get<std::string>();
      if (m.contains("bytes") && m["bytes"].is_array()) {
        std::vector<std::uint8_t> raw;
        for (const auto& b : m["bytes"]) raw.push_back(static_cast<std::uint8_t>(b.get<int>()));
        inv.body.value = std::move(raw);
      } else {
        inv.body.value = m.contains("args") ? m["args"] : nlohmann::json::object();
      }
      inv.responder = responder;
      // As the app's own page in the main window.
      inv.caller = Caller{"main", true, kTestHostWebviewId};
      inv.app = core_->handle();
      core_->route(std::move(inv));
    } else if (m.contains("eval") && m["eval"].is_string()) {
      const std::string window = m.value("window", "main");
      // The callback owns the responder but not the session, so a result that arrives after the
      // connection has closed is discarded.
      core_->eval_in_window(window, m["eval"].get<std::string>(), [responder](Result<std::string> r) {
        if (r)
          responder->resolve(r.value());
        else
          responder->reject(r.error());
      });
    } else if (m.contains("windows")) {
      responder->resolve(core_->window_states().dump());
    } else {
      responder->reject("unknown test host request");
    }
  }

  std::shared_ptr<ShellCore> core_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer signal_;
  std::deque<std::string> outbox_;
  bool closed_ = false;
  ListenerId sink_ = 0;
};

// Handles a single request per connection: it answers and lets the socket close, or hands the
// socket to a Session. The 30 second limit covers both reading the request and writing the answer.
asio::awaitable<void> serve_http(std::shared_ptr<ShellCore> core, tcp::socket socket, std::string token,
                                 std::string ws_url) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::http::request<beast::http::string_body> req;
  try {
    stream.expires_after(std::chrono::seconds(30));
    co_await beast::http::async_read(stream, buffer, req, asio::use_awaitable);
    const std::string target(req.target());
    // Checked before the path, so the script and unknown paths need the token as well.
    if (!token_ok(query_param(target, "token"), token)) {
      beast::http::response<beast::http::string_body> res{beast::http::status::forbidden, req.version()};
      res.set(beast::http::field::content_type, "text/plain");
      res.body() = "forbidden";
      res.prepare_payload();
      co_await beast::http::async_write(stream, res, asio::use_awaitable);
      co_return;
    }
    if (websocket::is_upgrade(req) && path_of(target) == "/bridge") {
      // The websocket stream keeps its own timeouts; the 30 second deadline of the plain stream
      // would otherwise still apply to the upgraded connection.
      stream.expires_never();
      auto session = std::make_shared<Session>(core, websocket::stream<beast::tcp_stream>(std::move(stream)));
      session->start(std::move(req));
      co_return;
    }
    beast::http::response<beast::http::string_body> res{beast::http::status::ok, req.version()};
    if (path_of(target) == "/bridge.js") {
      res.set(beast::http::field::content_type, "text/javascript");
      res.set(beast::http::field::access_control_allow_origin, "*");
      res.body() = shim_script(ws_url);
    } else {
      res.result(beast::http::status::not_found);
      res.set(beast::http::field::content_type, "text/plain");
      res.body() = "not found";
    }
    res.prepare_payload();
    co_await beast::http::async_write(stream, res, asio::use_awaitable);
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): a client that went away needs no answer
  }
}

asio::awaitable<void> accept_loop(std::shared_ptr<ShellCore> core, std::shared_ptr<tcp::acceptor> acceptor,
                                  std::string token, std::string ws_url) {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // The accept was cancelled or the acceptor closed, so the loop ends; after other errors it
      // goes on accepting.
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    // The accepted socket is tied to the acceptor's strand. Releasing its native handle into a new
    // socket gives each connection a strand of its own, so connections can run in parallel while
    // the work of one stays in sequence.
    auto ex = asio::make_strand(core->runtime().executor());
    socket = tcp::socket(ex, tcp::v4(), socket.release());
    asio::co_spawn(ex, serve_http(core, std::move(socket), token, ws_url), asio::detached);
  }
}

}  // namespace

Status start_test_host(const std::shared_ptr<ShellCore>& core) {
  // A return value of 1 means the library was already initialised, so only negative values are
  // failures.
  if (sodium_init() < 0) return make_error("libsodium could not be initialised");
  unsigned char raw[24];
  randombytes_buf(raw, sizeof raw);
  // 24 random bytes give 48 hex digits plus the terminating zero. Hex digits need no escaping in
  // an address, which suits query_param().
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  const std::string token = hex;

  unsigned short port = 0;
  if (const char* p = std::getenv("BREVALON_TEST_HOST_PORT")) {
    const std::string_view text(p);
    // The whole text must be a number that fits the type: "8080x", "65536" and an empty value are
    // refused. Without the variable the port stays 0, which lets the system choose a free one.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return make_error("test host: BREVALON_TEST_HOST_PORT is not a port number: " + std::string(text));
  }
  auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(core->runtime().executor()));
  boost::system::error_code ec;
  const tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor->open(ep.protocol(), ec);
  // Has to precede bind to take effect. Each step runs only if the ones before it succeeded, so ec
  // keeps the first error.
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(ep, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return make_error("test host: " + ec.message());
  // Reads back the real port, since 0 may have been requested.
  port = acceptor->local_endpoint().port();
  const std::string base = "127.0.0.1:" + std::to_string(port);
  const std::string ws_url = "ws://" + base + "/bridge?token=" + token;
  std::printf("brevalon test host: http://%s/?token=%s\n", base.c_str(), token.c_str());
  // Output to a pipe is buffered, so a script waiting for this line would not see it without the
  // flush. The socket is already listening when the line appears.
  std::fflush(stdout);
  asio::co_spawn(acceptor->get_executor(), accept_loop(core, acceptor, token, ws_url), asio::detached);
  return {};
}

}  // namespace brevalon::shell

#endif  // BREVALON_WITH_TEST_HOST
