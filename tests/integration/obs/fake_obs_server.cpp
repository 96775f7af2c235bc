/*
 * Runs a scripted obs-websocket server on a background thread, so that tests can drive a client
 * against it and then look at what the client sent. The constructor binds the port and starts the
 * thread; accept_loop then spawns one session coroutine per connection, which follows the options
 * copied when it was accepted. Sessions write what they see into the shared records under the
 * mutex and notify, while the test thread copies those records or waits on them. The destructor
 * stops the io_context and joins the thread.
 */
#include "integration/obs/fake_obs_server.hpp"

#include "obs/obs_protocol.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brevalon::obstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
template <class T>
using awaitable = asio::awaitable<T>;

// Keeps arrival order and duplicates. Only op 6 messages count, so an Identify (op 1) is left out;
// a request without requestType gives an empty string.
std::vector<std::string> ConnectionRecord::request_types() const {
  std::vector<std::string> types;
  for (const auto& m : received)
    if (m.value("op", -1) == 6) types.push_back(m["d"].value("requestType", ""));
  return types;
}

struct FakeObsServer::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  // Expires at the largest time point, so in practice a wait on it ends through the cancel() in
  // release_held.
  asio::steady_timer gate{ioc, asio::steady_timer::time_point::max()};
  bool released = false;  // io thread only
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  FakeObsOptions options;
  // Grows only at the back, so a session can keep its index, whereas a kept reference could dangle
  // after a reallocation.
  std::vector<ConnectionRecord> records;

  // Changes one record under the lock and notifies after releasing it, so a woken waiter does not
  // run into a mutex still held here. A change made without the notify could leave wait_until
  // asleep until its timeout.
  template <class F>
  void update(std::size_t index, F f) {
    {
      std::lock_guard lock(mutex);
      f(records[index]);
    }
    changed.notify_all();
  }

  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      std::size_t index;
      FakeObsOptions snapshot;
      {
        // One lock covers the index, the new record and the copy of the options, so the connection
        // gets its own slot and a later set_options does not reach it.
        std::lock_guard lock(mutex);
        index = records.size();
        records.emplace_back();
        snapshot = options;
      }
      changed.notify_all();
      asio::co_spawn(ioc, session(std::move(socket), index, std::move(snapshot)), asio::detached);
    }
  }

  awaitable<void> session(tcp::socket socket, std::size_t index, FakeObsOptions opt) {
    beast::error_code ec;
    // Errors land in ec instead of being thrown. Each operation given this token overwrites ec, so
    // it must be checked before the next one.
    auto with_ec = asio::redirect_error(asio::use_awaitable, ec);
    if (opt.upgrade == UpgradeMode::Ignore) {
      char byte;
      // The bytes are read only to be dropped: a failing read is how the session learns that the
      // client has gone.
      for (;;) {
        co_await socket.async_read_some(asio::buffer(&byte, 1), with_ec);
        if (ec) break;
      }
      update(index, [](ConnectionRecord& r) { r.ended = true; });
      co_return;
    }
    if (opt.upgrade == UpgradeMode::Refuse) {
      beast::flat_buffer buffer;
      http::request<http::string_body> request;
      // The upgrade request is taken in before the 404 goes out. The 11 below stands for HTTP/1.1,
      // and prepare_payload sets the Content-Length from the body.
      co_await http::async_read(socket, buffer, request, with_ec);
      http::response<http::string_body> response{http::status::not_found, 11};
      response.body() = "Not Found";
      response.prepare_payload();
      co_await http::async_write(socket, response, with_ec);
      socket.close(ec);
      update(index, [](ConnectionRecord& r) { r.ended = true; });
      co_return;
    }

    websocket::stream<beast::tcp_stream> ws(std::move(socket));
    co_await ws.async_accept(with_ec);
    if (ec) {
      update(index, [](ConnectionRecord& r) { r.ended = true; });
      co_return;
    }
    // Uses its own error code so that a failed write leaves ec alone; a broken connection shows up
    // at the next read. The dumped string is a temporary that lives until the co_await expression
    // ends, which keeps the buffer valid during the write.
    auto send = [&](const json& message) -> awaitable<void> {
      beast::error_code wec;
      ws.text(true);
      co_await ws.async_write(asio::buffer(message.dump()), asio::redirect_error(asio::use_awaitable, wec));
    };
    auto close = [&](int code, CloseMode mode) -> awaitable<void> {
      // Recorded before the connection is touched, because the read loop uses it to tell who began
      // the close. An Abrupt end stores the code too, although no frame carries it.
      update(index, [code](ConnectionRecord& r) { r.server_close_code = code; });
      beast::error_code cec;
      if (mode == CloseMode::Abrupt)
        beast::get_lowest_layer(ws).close();
      else
        co_await ws.async_close(websocket::close_reason(static_cast<std::uint16_t>(code)),
                                asio::redirect_error(asio::use_awaitable, cec));
    };

    if (opt.hello == HelloMode::Normal) {
      json d{{"obsWebSocketVersion", opt.ws_version}, {"rpcVersion", 1}};
      if (opt.password) d["authentication"] = {{"challenge", kChallenge}, {"salt", kSalt}};
      const json hello{{"op", 0}, {"d", d}};
      co_await send(hello);
    } else if (opt.hello == HelloMode::EventFirst) {
      // Sent in place of Hello, not ahead of it; the session then goes on to the read loop.
      const json event{{"op", 5}, {"d", {{"eventType", "ExitStarted"}, {"eventIntent", 1}}}};
      co_await send(event);
    }

    beast::flat_buffer buffer;
    for (;;) {
      co_await ws.async_read(buffer, with_ec);
      if (ec) {
        const bool close_frame = ec == websocket::error::closed;
        update(index, [&](ConnectionRecord& r) {
          r.ended = true;
          // The read also reports closed after a handshake the server began, so a stored
          // server_close_code rules the client out as the initiator.
          r.client_sent_close = close_frame && !r.server_close_code;
        });
        co_return;
      }
      // With exceptions off, bad JSON gives a discarded value, which is not an object and is
      // skipped below without being recorded.
      json message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      buffer.consume(buffer.size());
      if (!message.is_object()) continue;
      // Recorded before any reply, so wait_for_request can see a request that is being held or
      // left unanswered.
      update(index, [&](ConnectionRecord& r) { r.received.push_back(message); });
      const int op = message.value("op", -1);
      const json d = message.value("d", json::object());

      if (op == 1) {
        if (opt.password) {
          const std::string expected = obs::authentication_string(*opt.password, kSalt, kChallenge);
          const auto given = d.find("authentication");
          if (given == d.end() || !given->is_string() || *given != expected) {
            co_await close(4009, CloseMode::Frame);
            // Back to the read, which now fails and marks the record as ended.
            continue;
          }
        }
        const json identified{{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}};
        if (opt.answer_identify) co_await send(identified);
        continue;
      }
      if (op != 6) continue;

      const std::string type = d.value("requestType", "");
      // Checked ahead of silent and held, so close_on wins when a type is listed in more than one
      // of them.
      if (auto it = opt.close_on.find(type); it != opt.close_on.end()) {
        co_await close(1001, it->second);
        if (it->second == CloseMode::Abrupt) {
          update(index, [](ConnectionRecord& r) { r.ended = true; });
          co_return;
        }
        continue;
      }
      if (opt.silent.contains(type)) continue;
      // cancel() wakes only waits already pending; released lets later requests through. While it
      // waits, this session reads nothing more, but other sessions carry on.
      if (opt.held.contains(type) && !released) {
        beast::error_code gec;
        co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, gec));
      }

      // 100 is the success code. With set_scene_code 600 the reply carries result false, code 600
      // and a comment, and no responseData because data stays null.
      int code = 100;
      json data;
      if (type == "GetVersion") {
        data = {{"obsVersion", opt.obs_version},
                {"obsWebSocketVersion", opt.ws_version},
                {"rpcVersion", opt.rpc_version},
                {"availableRequests", {"GetVersion", "GetSceneList", "SetCurrentProgramScene"}},
                {"supportedImageFormats", json::array()},
                {"platform", "linux"},
                {"platformDescription", "fake"}};
      } else if (type == "GetSceneList") {
        json scenes = json::array();
        for (std::size_t i = 0; i < opt.scenes.size(); ++i)
          scenes.push_back(
              {{"sceneIndex", i}, {"sceneName", opt.scenes[i]}, {"sceneUuid", "uuid-" + std::to_string(i)}});
        data = {{"currentProgramSceneName", opt.scenes.empty() ? json() : json(opt.scenes.front())},
                {"currentPreviewSceneName", nullptr},
                {"scenes", scenes}};
      } else if (type == "SetCurrentProgramScene") {
        code = opt.set_scene_code;
      } else {
        code = 204;
      }
      json status{{"result", code == 100}, {"code", code}};
      if (code != 100) status["comment"] = "refused by the fake server";
      json reply_d{{"requestType", type}, {"requestId", d.value("requestId", "")}, {"requestStatus", status}};
      if (!data.is_null()) reply_d["responseData"] = data;
      const json reply{{"op", 7}, {"d", reply_d}};
      co_await send(reply);
    }
  }
};

FakeObsServer::FakeObsServer(FakeObsOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Port 0 lets the system pick a free port, so the real number is known only after bind.
  port_ = impl_->acceptor.local_endpoint().port();
  // Spawned before run() starts, since run() returns at once when there is no work.
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

FakeObsServer::~FakeObsServer() {
  // Sessions are not finished, only abandoned; the join ensures that no handler still uses Impl
  // when it is destroyed.
  impl_->ioc.stop();
  impl_->thread.join();
}

void FakeObsServer::set_options(FakeObsOptions options) {
  std::lock_guard lock(impl_->mutex);
  impl_->options = std::move(options);
}

void FakeObsServer::release_held() {
  // Posted to the io thread, where sessions test released and wait on gate, so neither needs the
  // mutex.
  asio::post(impl_->ioc, [impl = impl_.get()] {
    impl->released = true;
    impl->gate.cancel();
  });
}

std::vector<ConnectionRecord> FakeObsServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

bool FakeObsServer::wait_until(const std::function<bool(const std::vector<ConnectionRecord>&)>& pred,
                               std::chrono::milliseconds timeout) const {
  // pred runs with the mutex held, so it must use the records it is given; calling connections()
  // from it would deadlock. It is tested before the first wait, so a condition already met returns
  // at once.
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return pred(impl_->records); });
}

bool FakeObsServer::wait_for_request(const std::string& type, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const std::vector<ConnectionRecord>& records) {
        // Looks at the whole history of all connections, so a request that arrived before the call
        // counts as well.
        for (const auto& r : records)
          for (const auto& t : r.request_types())
            if (t == type) return true;
        return false;
      },
      timeout);
}

std::uint16_t closed_loopback_port() {
  asio::io_context ioc;
  // This constructor opens, binds and listens; the port is freed when the acceptor is destroyed on
  // return.
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace brevalon::obstest
