#include "lib/commands.hpp"

#include "commands/audio/audio_commands.hpp"
#include "commands/auth/auth_commands.hpp"
#include "commands/config/config_commands.hpp"
#include "commands/obs/obs_commands.hpp"
#include "commands/server/server_commands.hpp"

#include <array>
#include <chrono>

namespace brevalon {
namespace {

// A page's next call usually follows the last answer within a few tenths of a
// millisecond.
constexpr std::chrono::microseconds kNextCallWithin{500};

constexpr std::array<CommandEntry, 17> kCommands = {{
    {"get_config", &cmd_get_config},
    {"set_config", &cmd_set_config},
    {"get_token", &cmd_get_token},
    {"store_token", &cmd_store_token},
    {"clear_token", &cmd_clear_token},
    {"load_audio_session", &cmd_load_audio_session},
    {"store_audio_session", &cmd_store_audio_session},
    {"load_player_settings", &cmd_load_player_settings},
    {"store_player_settings", &cmd_store_player_settings},
    {"get_server_status", &cmd_get_server_status},
    {"start_server", &cmd_start_server},
    {"stop_server", &cmd_stop_server},
    {"get_obs_status", &cmd_get_obs_status},
    {"connect_obs", &cmd_connect_obs},
    {"disconnect_obs", &cmd_disconnect_obs},
    {"get_obs_scenes", &cmd_get_obs_scenes},
    {"set_obs_scene", &cmd_set_obs_scene},
}};

rt::Task<void> run_command(CommandBody body, shell::Invocation invocation) {
  CommandArgs args(invocation);
  CommandReply reply = co_await body(args);
  if (reply)
    invocation.responder->resolve(std::move(reply.value()));
  else
    invocation.responder->reject(reply.error());
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

bool dispatch_command(shell::Invocation& invocation) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != invocation.command) continue;
    // A page's calls come one after the other: the worker that answers this one
    // stays awake for the next rather than be woken for it.
    rt::Runtime& runtime = invocation.app.runtime();
    runtime.expect_more_work(kNextCallWithin);
    runtime.spawn(run_command(entry.body, std::move(invocation)));
    return true;
  }
  return false;
}

}  // namespace brevalon
