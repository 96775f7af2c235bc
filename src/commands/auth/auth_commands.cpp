#include "commands/auth/auth_commands.hpp"

namespace brevalon {

rt::Task<CommandReply> cmd_get_token(const CommandArgs& args) { co_return make_error("get_token is not available yet"); }
rt::Task<CommandReply> cmd_store_token(const CommandArgs& args) { co_return make_error("store_token is not available yet"); }
rt::Task<CommandReply> cmd_clear_token(const CommandArgs& args) { co_return make_error("clear_token is not available yet"); }

}  // namespace brevalon
