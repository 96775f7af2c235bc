#include "commands/server/server_commands.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_server_status(const CommandArgs& args) { co_return make_error("get_server_status is not available yet"); }
rt::Task<CommandReply> cmd_start_server(const CommandArgs& args) { co_return make_error("start_server is not available yet"); }
rt::Task<CommandReply> cmd_stop_server(const CommandArgs& args) { co_return make_error("stop_server is not available yet"); }

}  // namespace brevalon
