// Commands of the auth group.
#pragma once

#include "lib/command_args.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_token(const CommandArgs& args);
rt::Task<CommandReply> cmd_clear_token(const CommandArgs& args);

}  // namespace brevalon
