#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

namespace brevalon::paths {
namespace {

Result<std::filesystem::path> xdg(const char* var, const char* fallback_below_home) {
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* v = std::getenv(var); v && *v == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
  }
  if (!home || *home != '/') return make_error("unknown path");
  return std::filesystem::path(home) / fallback_below_home;
}

}  // namespace

Result<std::filesystem::path> data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace brevalon::paths

namespace brevalon::process {
namespace {
std::vector<std::string> g_args;
std::vector<char*> g_arg_memory;  // where main's argv pointed
}  // namespace

void set_args(int argc, char** argv) {
  g_args.clear();
  g_arg_memory.clear();
  for (int i = 1; i < argc; ++i) {
    g_args.emplace_back(argv[i]);
    g_arg_memory.push_back(argv[i]);
  }
}

void mask_arg(std::size_t index, std::size_t from) {
  if (index >= g_arg_memory.size()) return;
  char* arg = g_arg_memory[index];
  // The length of its text, which the memory still holds unless masked before.
  const std::size_t length = g_args[index].size();
  for (std::size_t i = from; i < length; ++i) arg[i] = '*';
}

const std::vector<std::string>& args() { return g_args; }

}  // namespace brevalon::process
