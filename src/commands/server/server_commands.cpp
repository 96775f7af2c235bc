/*
 * Starts, stops and reports the local server, with ServerStatus as the shared record of whether it
 * runs and on which port. Start and stop hold that record's lock while they await the server, so a
 * status query waits for the outcome instead of seeing a half-done change.
 */
#include "commands/server/server_commands.hpp"

#include "platform/json_reader.hpp"
#include "server/local_server.hpp"

namespace brevalon {
namespace {

std::string status_json(const ServerStatus& s) {
  return std::string("{\"running\":") + (s.running ? "true" : "false") + ",\"port\":" + std::to_string(s.port) + "}";
}

}  // namespace

rt::Task<CommandReply> cmd_get_server_status(const CommandArgs& args) {
  AppState& state = args.state();
  auto guard = co_await state.server_status->lock();
  const ServerStatus copy = *guard;
  guard.unlock();
  co_return status_json(copy);
}

rt::Task<CommandReply> cmd_start_server(const CommandArgs& args) {
  AppState& state = args.state();
  // Lock order: shared_config, then server_status; both held for the whole start.
  auto config = co_await state.shared_config->lock();
  const std::uint16_t port = config->local_server_port;
  auto status = co_await state.server_status->lock();
  // A second start leaves the server alone and reports the port in use, even if the configured
  // port has changed since.
  if (status->running) co_return status_json(*status);
  const shell::AppHandle app = state.app_handle;
  Status started = co_await server::start_local_server(app, port);
  if (!started) co_return make_error(started.error());
  status->running = true;
  status->port = port;
  co_return status_json(*status);
}

rt::Task<CommandReply> cmd_stop_server(const CommandArgs& args) {
  AppState& state = args.state();
  auto status = co_await state.server_status->lock();
  if (status->running) {
    co_await server::stop_local_server();
    // The port is left as it was, so a stop after running on 8990 answers
    // {"running":false,"port":8990}.
    status->running = false;
  }
  const ServerStatus copy = *status;
  status.unlock();
  co_return status_json(copy);
}

}  // namespace brevalon
