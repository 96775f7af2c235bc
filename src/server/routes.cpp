#include "server/routes.hpp"

#include "platform/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <array>
#include <cstdio>
#include <ctime>

namespace brevalon::server {

namespace http = web::http;

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto nanos = duration_cast<nanoseconds>(since - secs).count();
  if (nanos < 0) {  // before 1970: floor, not truncate
    nanos += 1'000'000'000;
    secs -= seconds(1);
  }
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0)
      n = std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    else if (nanos % 1'000 == 0)
      n = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
    else
      n = std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

rt::Task<web::Response> handle_index() { co_return web::html_response("<h1>Brevalon Local Server</h1>"); }

rt::Task<web::Response> handle_health() {
  const std::string stamp = rfc3339_utc(std::chrono::system_clock::now());
  co_return web::json_response("{\"status\":\"ok\",\"timestamp\":" + json::quote(stamp) + "}");
}

rt::Task<web::Response> handle_state(RouterState state) {
  // Under the lock only the copy; the reply is written after.
  const ServerState copy = co_await state.server_state->run([](ServerState& s) { return s; });
  co_return web::json_response(to_json(copy));
}

rt::Task<web::Response> handle_command(RouterState state, web::Request& req) {
  auto payload = co_await web::json_body(req, command_payload_spec());
  if (!payload.ok()) co_return std::move(payload.rejection());
  const CommandPayload& command = payload.value();
  std::string reply = co_await state.server_state->run(
      [&command](ServerState& s) { return to_json(apply_command(s, command)); });
  co_return web::json_response(std::move(reply));
}

rt::Task<web::Response> handle_ws_upgrade(web::Request& req) {
  auto upgrade = web::WebSocketUpgrade::from_request(req);
  if (!upgrade.ok()) co_return std::move(upgrade.rejection());
  co_return upgrade.value().on_upgrade([](web::WebSocket& ws) { return handle_socket(ws); });
}

rt::Task<void> handle_socket(web::WebSocket& ws) {
  namespace asio = web::asio;
  static constexpr std::string_view kPrefix = "Echo: ";
  boost::beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    // Beast reports the end, a close, a limit or a broken frame alike; after
    // any of them the next receive would only report the end.
    if (ec) co_return;
    if (ws.got_text()) {
      const auto data = buffer.cdata();
      if (log::enabled()) {
        std::string message = "WS received: ";
        message.append(static_cast<const char*>(data.data()), data.size());
        log::debug(kLogTarget, message);
      }
      ws.text(true);
      const std::array<asio::const_buffer, 2> echo{asio::buffer(kPrefix), data};
      // A failed send is dropped; the next receive tells whether to go on.
      co_await ws.async_write(echo, asio::as_tuple(asio::use_awaitable));
    }
    buffer.consume(buffer.size());
    // Do not keep a large message's memory for an idle session.
    if (buffer.capacity() > 128 * 1024) buffer = boost::beast::flat_buffer();
  }
}

web::Router build_router(const RouterState& state) {
  web::Router router;
  router.route("/health", http::verb::get, [](web::Request&) { return handle_health(); })
      .route("/state", http::verb::get, [state](web::Request&) { return handle_state(state); })
      .route("/command", http::verb::post, [state](web::Request& req) { return handle_command(state, req); })
      .route("/auth/callback", http::verb::get,
             [state](web::Request& req) { return handle_auth_callback(state, req); })
      .route("/ws", http::verb::get, [](web::Request& req) { return handle_ws_upgrade(req); })
      .route("/", http::verb::get, [](web::Request&) { return handle_index(); });
  return router;
}

}  // namespace brevalon::server
