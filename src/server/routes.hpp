// The local server's route handlers and the router they form.
#pragma once

#include "server/server_state.hpp"
#include "server/shared_state.hpp"
#include "server/web.hpp"
#include "shell/app.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace brevalon::server {

// Given to every handler. The handlers of "/state" and "/command" take it by
// reference (the router holds it for as long as requests run): a copy per
// request would count the shared pointers up and down from every thread.
struct RouterState {
  shell::AppHandle app_handle;
  std::shared_ptr<SharedServerState> server_state;
};

inline constexpr const char* kLogTarget = "brevalon_desktop_lib::server";

// RFC 3339 in UTC ending in +00:00, with 0, 3, 6 or 9 fraction digits.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

web::Response handle_index();
web::Response handle_health();
web::Response handle_state(const RouterState& state);
rt::Task<web::Response> handle_command(const RouterState& state, web::Request& req);
rt::Task<web::Response> handle_ws_upgrade(web::Request& req);
rt::Task<void> handle_socket(web::WebSocket& ws);
rt::Task<web::Response> handle_auth_callback(RouterState state, web::Request& req);

// The six routes in their order, inside the CORS layer, with the state attached.
web::Router build_router(const RouterState& state);

}  // namespace brevalon::server
