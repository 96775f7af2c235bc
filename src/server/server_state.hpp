// The local server's own record and the body and reply of "/command".
#pragma once

#include "platform/json_reader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace brevalon::server {

struct ServerState {
  std::string status = "ok";
  std::optional<std::string> active_overlay;
  std::uint64_t alerts_queued = 0;
};

struct CommandPayload {
  std::string command;
  std::optional<nlohmann::json> data;
};

struct CommandReply {
  bool success = false;
  std::string message;
};

const json::RecordSpec<ServerState>& server_state_spec();
const json::RecordSpec<CommandPayload>& command_payload_spec();
const json::RecordSpec<CommandReply>& command_reply_spec();

std::string to_json(const ServerState& state);
std::string to_json(const CommandReply& reply);

// Applies one command to the state and gives the reply.
CommandReply apply_command(ServerState& state, const CommandPayload& payload);

}  // namespace brevalon::server
