/*
 * Opens store files through the registered settings store service and writes debug lines to
 * standard output.
 */
#include "commands/store_files.hpp"

#include <cstdio>
#include <string>

namespace brevalon {

Result<std::shared_ptr<shell::Store>> open_store(const shell::AppHandle& app, std::string_view file_name) {
  auto stores = app.service<shell::SettingsStore>();
  if (!stores) return make_error("unknown path");
  return stores->open(file_name);
}

void debug_native(std::string_view text) {
  const std::string line = "[DEBUG NATIVE] " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed at once, since output to a pipe or file would otherwise wait in the buffer.
  std::fflush(stdout);
}

}  // namespace brevalon
