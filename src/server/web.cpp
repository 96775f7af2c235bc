/*
 * Picks the answer to a request and builds the plain responses, rejections and CORS headers that
 * go with it. A connection first asks handle_now(), which answers at once or names a handler for
 * handle_later(); both mark their responses for the CORS headers, except pre-flights, which carry
 * their own. Handlers use the extractors to check headers before a body is read or a connection
 * upgraded. Nothing here writes to the socket: a response is only data until the connection sends
 * it.
 */
#include "server/web.hpp"

#include "platform/os_error.hpp"
#include "server/web_connection.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace brevalon::server::web {

namespace {

constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

}  // namespace

// The result is a view into the caller's text and must not outlive it; a text of blanks alone
// gives an empty view.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string os_error_text(const boost::system::error_code& ec) {
  return brevalon::os_error_text(ec.message(), ec.value());
}

// --- responses and CORS --------------------------------------------------------

Response text_response(unsigned status, std::string body) {
  // The content type is held as a view, so it has to name text that outlives the response, as a
  // literal does.
  return Response{status, "text/plain; charset=utf-8", std::move(body), {}, false};
}
Response json_response(std::string json_text) {
  return Response{200, "application/json", std::move(json_text), {}, false};
}
Response html_response(std::string html) {
  return Response{200, "text/html; charset=utf-8", std::move(html), {}, false};
}

// Only a flag, so that headers stays empty and the connection can reuse the head it built for the
// last response.
void add_cors_headers(Response& res) { res.cors = true; }

const std::vector<std::pair<std::string, std::string>>& cors_headers() {
  static const std::vector<std::pair<std::string, std::string>> headers{
      {"vary", std::string(kVary)},
      {"access-control-allow-origin", "*"},
      {"access-control-expose-headers", "*"},
  };
  return headers;
}

// The cors flag stays false because the origin and vary headers are already in the list and would
// otherwise be written twice.
Response preflight_response() {
  Response res{200, {}, {}, {}, false};
  res.headers.emplace_back("access-control-allow-origin", "*");
  res.headers.emplace_back("access-control-allow-methods", "*");
  res.headers.emplace_back("access-control-allow-headers", "*");
  res.headers.emplace_back("vary", kVary);
  return res;
}

// --- extractors ------------------------------------------------------------------

bool is_json_content_type(std::string_view value) {
  // Without a ';' find gives npos and substr takes the whole value. "application/x+json;
  // charset=utf-8" leaves "application/x+json", whose subtype is "x+json".
  const std::string_view media = trim_ows(value.substr(0, value.find(';')));
  const auto slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view type = media.substr(0, slash);
  const std::string_view subtype = media.substr(slash + 1);
  if (!beast::iequals(type, "application")) return false;
  if (beast::iequals(subtype, "json")) return true;
  // More than 5 characters, so something must stand before the suffix: "x+json" passes, a bare
  // "+json" does not.
  return subtype.size() > 5 && beast::iequals(subtype.substr(subtype.size() - 5), "+json");
}

rt::Task<Extracted<std::string>> json_body_text(Request& req) {
  const auto type = req.header(http::field::content_type);
  if (!type || !is_json_content_type(*type))
    co_return text_response(415, "Expected request with `Content-Type: application/json`");
  // The header view in type must not be used after this: reading the body moves the parsed head
  // into another parser.
  BodyRead body = co_await req.read_body(kBodyLimit);
  switch (body.outcome) {
    case BodyRead::Outcome::Ok: co_return std::move(body.body);
    case BodyRead::Outcome::TooLarge:
      co_return text_response(413, "Failed to buffer the request body: length limit exceeded");
    case BodyRead::Outcome::Failed: break;
  }
  co_return text_response(400, "Failed to buffer the request body: " + body.reason);
}

// Text that is not JSON gets 400; JSON that does not fit the record gets 422.
Response json_body_rejection(const json::ReadError& error) {
  if (error.is_syntax) return text_response(400, "Failed to parse the request body as JSON: " + error.display());
  return text_response(422, "Failed to deserialize the JSON body into the target type: " + error.display());
}

Response query_rejection(std::string_view reason) {
  return text_response(400, "Failed to deserialize query string: " + std::string(reason));
}

// The first check that fails decides the rejection. The method is checked although routes have
// methods, since a GET route also receives HEAD.
Extracted<WebSocketUpgrade> WebSocketUpgrade::from_request(Request& req) {
  if (req.method() != http::verb::get) return text_response(405, "Request method must be `GET`");
  const auto connection = req.header(http::field::connection);
  // Connection is a list, so "keep-alive, Upgrade" passes; the Upgrade header below must be the
  // single word, in either case.
  if (!connection || !http::token_list{*connection}.exists("upgrade"))
    return text_response(400, "Connection header did not include 'upgrade'");
  const auto upgrade = req.header(http::field::upgrade);
  if (!upgrade || !beast::iequals(trim_ows(*upgrade), "websocket"))
    return text_response(400, "`Upgrade` header did not include 'websocket'");
  // The connection reads this header again for the handshake without testing that it is there, so
  // a request lacking it must be turned away here.
  const auto key = req.header(http::field::sec_websocket_key);
  if (!key) return text_response(400, "`Sec-WebSocket-Key` header missing");
  // A valid key is the base64 of 16 bytes; Beast cannot answer longer ones.
  if (trim_ows(*key).size() > 24) return text_response(400, "`Sec-WebSocket-Key` header is not a valid key");
  const auto version = req.header(http::field::sec_websocket_version);
  if (!version || trim_ows(*version) != "13")
    return text_response(400, "`Sec-WebSocket-Version` header did not include '13'");
  if (!req.can_upgrade())
    return text_response(426, "WebSocket request couldn't be upgraded since no upgrade state was present");
  // Keeps a bare pointer: on_upgrade() has to be called while the request is alive.
  return WebSocketUpgrade(&req);
}

Response WebSocketUpgrade::on_upgrade(SessionFn session) {
  // The connection switches only when it finds both a 101 and a stored session. With too many
  // sessions open it drops this one and answers 503 instead.
  req_->set_upgrade(std::move(session));
  return Response{101, {}, {}, {}, false};
}

// --- router ------------------------------------------------------------------------

Router& Router::route(std::string path, http::verb method, Handler handler) {
  // Exactly one of the two handlers is set, which is how handle_now() tells the kinds apart. Add
  // routes before serving: handle_now() gives out pointers into routes_, which growth would
  // invalidate.
  routes_.push_back(Route{std::move(path), method, std::move(handler), {}});
  return *this;
}

Router& Router::route_immediate(std::string path, http::verb method, ImmediateHandler handler) {
  routes_.push_back(Route{std::move(path), method, {}, std::move(handler)});
  return *this;
}

// The route for the request's path and method (GET routes take HEAD); none
// with the path's methods in allow when only the method did not match.
const Router::Route* Router::find(Request& req, std::string& allow) const {
  const http::verb method = req.method();
  const std::string_view path = req.path();
  for (const Route& r : routes_) {
    if (r.path != path) continue;
    if (r.method == method || (method == http::verb::head && r.method == http::verb::get)) return &r;
    // With GET and POST on one path, a DELETE collects "GET,HEAD,POST". If a later route matches,
    // what was collected is ignored.
    if (!allow.empty()) allow += ',';
    allow += http::to_string(r.method);
    if (r.method == http::verb::get) allow += ",HEAD";
  }
  return nullptr;
}

std::optional<Response> Router::handle_now(Request& req, const Handler*& later) const {
  later = nullptr;
  // Comes before the lookup, so a pre-flight for an unknown path is answered with 200 too.
  if (req.method() == http::verb::options) return preflight_response();
  std::string allow;
  const Route* match = find(req, allow);
  if (match && !match->immediate) {
    later = &match->handler;
    return std::nullopt;
  }
  Response res;
  if (match)
    res = match->immediate(req);
  else if (!allow.empty())
    res = Response{405, {}, {}, {{"allow", allow}}, false};
  else
    res = Response{404, {}, {}, {}, false};
  // Set on 404 and 405 as well, so that a page from another origin can read those answers.
  add_cors_headers(res);
  return res;
}

rt::Task<Response> Router::handle_later(const Handler& later, Request& req) {
  // Both references must stay valid until the task ends. If the handler throws, no response comes
  // out and the connection ends.
  Response res = co_await later(req);
  add_cors_headers(res);
  co_return res;
}

}  // namespace brevalon::server::web
