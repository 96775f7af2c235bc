#include "server/routes.hpp"

#include "platform/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace brevalon::server {

namespace http = web::http;

namespace {

// Writes v as exactly n decimal digits, zero-padded, at p.
char* put_digits(char* p, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + n;
}

}  // namespace

// Written by hand: "/health" asks for it on every request, and the calendar
// arithmetic of <chrono> spares the time-zone lock and the format parsing of
// gmtime_r and snprintf.
std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch());
  const auto day = floor<days>(ns);  // floor, not truncate, before 1970
  const year_month_day date{sys_days{day}};
  const auto in_day = ns - day;
  const auto secs = duration_cast<seconds>(in_day);
  const auto nanos = static_cast<std::uint64_t>((in_day - secs).count());
  const auto s = static_cast<std::uint64_t>(secs.count());

  char buf[48];
  char* p = buf;
  const int y = static_cast<int>(date.year());
  if (y >= 0 && y <= 9999)
    p = put_digits(p, static_cast<std::uint64_t>(y), 4);
  else
    p += std::snprintf(p, 8, "%04d", y);  // outside what a clock gives
  *p++ = '-';
  p = put_digits(p, static_cast<unsigned>(date.month()), 2);
  *p++ = '-';
  p = put_digits(p, static_cast<unsigned>(date.day()), 2);
  *p++ = 'T';
  p = put_digits(p, s / 3600, 2);
  *p++ = ':';
  p = put_digits(p, s / 60 % 60, 2);
  *p++ = ':';
  p = put_digits(p, s % 60, 2);
  if (nanos != 0) {
    *p++ = '.';
    if (nanos % 1'000'000 == 0)
      p = put_digits(p, nanos / 1'000'000, 3);
    else if (nanos % 1'000 == 0)
      p = put_digits(p, nanos / 1'000, 6);
    else
      p = put_digits(p, nanos, 9);
  }
  std::memcpy(p, "+00:00", 6);
  p += 6;
  return std::string(buf, p);
}

web::Response handle_index() { return web::html_response("<h1>Brevalon Local Server</h1>"); }

web::Response handle_health() {
  static constexpr std::string_view kHead = "{\"status\":\"ok\",\"timestamp\":\"";
  const std::string stamp = rfc3339_utc(std::chrono::system_clock::now());
  // The time text holds only digits and "-:.T+", nothing to escape.
  std::string body;
  body.reserve(kHead.size() + stamp.size() + 2);
  body.append(kHead).append(stamp).append("\"}");
  return web::json_response(std::move(body));
}

web::Response handle_state(const RouterState& state) {
  // The state as the last completed command left it, published by that
  // command under the lock: readers neither wait for the lock nor queue
  // behind each other.
  return web::json_response(state.server_state->json());
}

rt::Task<web::Response> handle_command(const RouterState& state, web::Request& req) {
  auto payload = co_await web::json_body(req, command_payload_spec());
  if (!payload.ok()) co_return std::move(payload.rejection());
  const CommandPayload& command = payload.value();
  std::string reply =
      co_await state.server_state->update([&command](ServerState& s) { return to_json(apply_command(s, command)); });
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
  router.route_immediate("/health", http::verb::get, [](web::Request&) { return handle_health(); })
      .route_immediate("/state", http::verb::get, [state](web::Request&) { return handle_state(state); })
      .route("/command", http::verb::post, [state](web::Request& req) { return handle_command(state, req); })
      .route("/auth/callback", http::verb::get, [state](web::Request& req) { return handle_auth_callback(state, req); })
      .route("/ws", http::verb::get, [](web::Request& req) { return handle_ws_upgrade(req); })
      .route_immediate("/", http::verb::get, [](web::Request&) { return handle_index(); });
  return router;
}

}  // namespace brevalon::server
