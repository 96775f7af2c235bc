#include "commands/obs/obs_commands.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_obs_status(const CommandArgs& args) { co_return make_error("get_obs_status is not available yet"); }
rt::Task<CommandReply> cmd_connect_obs(const CommandArgs& args) { co_return make_error("connect_obs is not available yet"); }
rt::Task<CommandReply> cmd_disconnect_obs(const CommandArgs& args) { co_return make_error("disconnect_obs is not available yet"); }
rt::Task<CommandReply> cmd_get_obs_scenes(const CommandArgs& args) { co_return make_error("get_obs_scenes is not available yet"); }
rt::Task<CommandReply> cmd_set_obs_scene(const CommandArgs& args) { co_return make_error("set_obs_scene is not available yet"); }

}  // namespace brevalon
