// The desktop settings: loading at start and the get_config / set_config commands.
#pragma once

#include "commands/config/desktop_config.hpp"
#include "lib/command_args.hpp"
#include "shell/app.hpp"

namespace brevalon {

// The settings to start with; never fails (defaults on any problem).
DesktopConfig load_config(const shell::AppHandle& app);

rt::Task<CommandReply> cmd_get_config(const CommandArgs& args);
rt::Task<CommandReply> cmd_set_config(const CommandArgs& args);

}  // namespace brevalon
