// The command table and the dispatcher the command bridge calls.
#pragma once

#include "lib/command_args.hpp"
#include "shell/invoke.hpp"

#include <span>
#include <string_view>

namespace brevalon {

struct CommandEntry {
  std::string_view name;
  CommandBody body;
};

// The seventeen commands, in the order of their groups.
std::span<const CommandEntry> command_table();

// Matches the name exactly and spawns the call as its own task; false when the
// name is no command (the bridge then answers "Command {} not found").
bool dispatch_command(shell::Invocation& invocation);

}  // namespace brevalon
