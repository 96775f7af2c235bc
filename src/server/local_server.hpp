// Life cycle of the local HTTP and WebSocket server on 127.0.0.1: start (bind,
// then spawn the serve task), graceful shutdown on the shutdown token, stop.
// The process-wide shutdown-token slot is the only handle on a running server.
#pragma once

#include "platform/cancellation.hpp"
#include "platform/result.hpp"
#include "server/routes.hpp"
#include "server/web.hpp"
#include "shell/app.hpp"

#include <cstdint>

namespace brevalon::server {

// Binds 127.0.0.1:port and spawns the serve task. The error text is the OS
// text followed by " (os error N)"; on error nothing is stored or spawned.
rt::Task<Status> start_local_server(shell::AppHandle app, std::uint16_t port);

// The serve task: serves until the token is cancelled, then stops accepting,
// closes the listener and returns once the open connections have finished.
rt::Task<void> run_local_server(web::Listener listener, web::tcp::endpoint address, web::Router router,
                                rt::CancellationToken token);

// Completes once the token is cancelled.
rt::Task<void> shutdown_signal(rt::CancellationToken token);

// Cancels the token of the server started last, if any; waits for nothing.
rt::Task<void> stop_local_server();

// The port the server started last is bound to (the system's pick for port 0);
// 0 before any start. For diagnostics and tests.
std::uint16_t last_bound_port();

}  // namespace brevalon::server
