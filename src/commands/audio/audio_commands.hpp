// Commands of the audio group.
#pragma once

#include "lib/command_args.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_load_audio_session(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_audio_session(const CommandArgs& args);
rt::Task<CommandReply> cmd_load_player_settings(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_player_settings(const CommandArgs& args);

}  // namespace brevalon
