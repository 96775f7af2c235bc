// Commands of the server group.
#pragma once

#include "lib/command_args.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_server_status(const CommandArgs& args);
rt::Task<CommandReply> cmd_start_server(const CommandArgs& args);
rt::Task<CommandReply> cmd_stop_server(const CommandArgs& args);

}  // namespace brevalon
