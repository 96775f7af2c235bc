// The desktop settings: loading at start and the get_config / set_config commands.
#pragma once

#include "commands/config/desktop_config.hpp"
#include "lib/command_args.hpp"
#include "shell/app.hpp"

namespace brevalon {

inline constexpr const char* kDesktopConfigKey = "desktop_config";

// The settings to start with; never fails (defaults on any problem).
DesktopConfig load_config(const shell::AppHandle& app);

// Reads the stored text of "desktop_config" (obs_password still as stored).
json::ReadResult<DesktopConfig> read_desktop_config_text(std::string_view text);

// The "payload" argument of set_config.
Result<ConfigPayload> config_payload_from_command(const CommandArgs& args);

rt::Task<CommandReply> cmd_get_config(const CommandArgs& args);
rt::Task<CommandReply> cmd_set_config(const CommandArgs& args);

}  // namespace brevalon
