// Per-user directories (XDG base directories).
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace brevalon::paths {

// $XDG_DATA_HOME, else ~/.local/share; "unknown path" when neither is known.
Result<std::filesystem::path> data_home();
// $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> config_home();
// $XDG_CACHE_HOME, else ~/.cache.
Result<std::filesystem::path> cache_home();

}  // namespace brevalon::paths

namespace brevalon::process {

// The program's command-line arguments after the program name, recorded by main.
void set_args(int argc, char** argv);
const std::vector<std::string>& args();

// Overwrites argument `index` (of args()) from byte `from` to its end in the
// process's own argument memory, which every local user can read as
// /proc/<pid>/cmdline (and ps shows); args() keeps the whole text.
void mask_arg(std::size_t index, std::size_t from);

}  // namespace brevalon::process
