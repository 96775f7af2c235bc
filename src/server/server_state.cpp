/*
 * Maps the server's records to their JSON keys and applies commands to the state. apply_command()
 * takes no lock of its own, so shared state has to reach it through SharedServerState::update(),
 * which afterwards publishes to_json() of the result for the readers. The specs are function
 * statics, built on first use and returned by reference, so a caller may hold on to them.
 */
#include "server/server_state.hpp"

#include <charconv>

namespace brevalon::server {

const json::RecordSpec<ServerState>& server_state_spec() {
  using F = json::Field<ServerState>;
  static const json::RecordSpec<ServerState> spec{
      "ServerState",
      {F("status", &ServerState::status), F("active_overlay", &ServerState::active_overlay),
       F("alerts_queued", &ServerState::alerts_queued)}};
  return spec;
}

const json::RecordSpec<CommandPayload>& command_payload_spec() {
  using F = json::Field<CommandPayload>;
  // Skipped keys do not count towards the nesting limit of a request body.
  static const json::RecordSpec<CommandPayload> spec{
      "CommandPayload", {F("command", &CommandPayload::command), F("data", &CommandPayload::data)}, true};
  return spec;
}

const json::RecordSpec<CommandReply>& command_reply_spec() {
  using F = json::Field<CommandReply>;
  static const json::RecordSpec<CommandReply> spec{
      "CommandReply", {F("success", &CommandReply::success), F("message", &CommandReply::message)}};
  return spec;
}

// Written out directly, in the key order of server_state_spec(): "/state"
// asks for it on every request.
std::string to_json(const ServerState& state) {
  std::string out;
  // The fixed text takes 46 of the 64 bytes. This is an estimate: escapes in the strings or a very
  // long count just make the string grow.
  out.reserve(64 + state.status.size() + (state.active_overlay ? state.active_overlay->size() : 0));
  out += "{\"status\":";
  out += json::quote(state.status);
  out += ",\"active_overlay\":";
  out += state.active_overlay ? json::quote(*state.active_overlay) : "null";
  out += ",\"alerts_queued\":";
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // is not looked at.
  char digits[24];
  auto* const end = std::to_chars(digits, digits + sizeof digits, state.alerts_queued).ptr;
  out.append(digits, end);
  out += '}';
  return out;
}
std::string to_json(const CommandReply& reply) { return json::write_record(reply, command_reply_spec()); }

CommandReply apply_command(ServerState& state, const CommandPayload& payload) {
  const std::string& command = payload.command;
  if (command == "server:stop") return {true, "Server stop requested"};
  if (command == "alert:trigger") {
    ++state.alerts_queued;  // unsigned: wraps to 0 after the maximum
    return {true, "Alert triggered"};
  }
  if (command == "overlay:activate") {
    // Cleared before the lookup: a payload without a string overlayId leaves no overlay active,
    // while one with "a" sets it to "a".
    state.active_overlay.reset();
    if (payload.data && payload.data->is_object()) {
      auto it = payload.data->find("overlayId");
      if (it != payload.data->end() && it->is_string()) state.active_overlay = it->get<std::string>();
    }
    return {true, "Overlay activated"};
  }
  return {false, "Unknown command: " + command};
}

}  // namespace brevalon::server
