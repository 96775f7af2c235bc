#include "commands/config/config_commands.hpp"

namespace brevalon {

DesktopConfig load_config(const shell::AppHandle& app) { return default_desktop_config(); }

rt::Task<CommandReply> cmd_get_config(const CommandArgs& args) { co_return make_error("get_config is not available yet"); }
rt::Task<CommandReply> cmd_set_config(const CommandArgs& args) { co_return make_error("set_config is not available yet"); }

}  // namespace brevalon
