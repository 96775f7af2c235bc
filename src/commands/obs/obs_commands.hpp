// Commands of the obs group.
#pragma once

#include "lib/command_args.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_obs_status(const CommandArgs& args);
// Takes host, port and password as one record under "payload".
rt::Task<CommandReply> cmd_connect_obs(const CommandArgs& args);
rt::Task<CommandReply> cmd_disconnect_obs(const CommandArgs& args);
rt::Task<CommandReply> cmd_get_obs_scenes(const CommandArgs& args);
// Takes the scene from "sceneName"; success is answered with null.
rt::Task<CommandReply> cmd_set_obs_scene(const CommandArgs& args);

}  // namespace brevalon
