#include "commands/audio/audio_commands.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_load_audio_session(const CommandArgs& args) { co_return make_error("load_audio_session is not available yet"); }
rt::Task<CommandReply> cmd_store_audio_session(const CommandArgs& args) { co_return make_error("store_audio_session is not available yet"); }
rt::Task<CommandReply> cmd_load_player_settings(const CommandArgs& args) { co_return make_error("load_player_settings is not available yet"); }
rt::Task<CommandReply> cmd_store_player_settings(const CommandArgs& args) { co_return make_error("store_player_settings is not available yet"); }

}  // namespace brevalon
