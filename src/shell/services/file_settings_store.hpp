// Settings store on plain files under $XDG_DATA_HOME/<identifier>. Saves are
// crash-safe: a temporary file in the same directory, flushed, then renamed.
#pragma once

#include "shell/services/settings_store.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brevalon::shell {

// The on-disk form of a store: two-space indent, "{}" when empty, no final newline.
std::string render_store_file(const nlohmann::json& object);
// A single file name: no separator, not "." or "..".
bool is_plain_store_name(std::string_view name);

class FileSettingsStore : public SettingsStore {
 public:
  // The identifier names the folder under the data home; initialize() takes
  // it from the application's configuration. What killed saves of the known
  // files left behind is removed at start, whether or not the run opens them
  // (a file's own leftovers go at its first open or write in any case).
  explicit FileSettingsStore(std::string identifier = {}, std::vector<std::string> known_files = {});
  Status initialize(const AppHandle& app, const nlohmann::json& settings) override;
  Result<std::shared_ptr<Store>> open(std::string_view file_name) override;
  // The page's commands (settings_store_commands.cpp).
  void handle(PluginCall& call) override;
  void on_exit() override;
  Result<std::filesystem::path> data_dir() const;

 private:
  std::string identifier_;
  std::vector<std::string> known_files_;
  std::mutex m_;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores_;
};

}  // namespace brevalon::shell
