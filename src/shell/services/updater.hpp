// The updater: release check against the configured endpoint, download over
// https, minisign verification, and the Linux install: the verified file
// replaces the program file and the program starts again from it.
//
// Page commands ("plugin:updater|…"):
//   check {}                          → null, or {rid, available, currentVersion,
//                                       version, date, body, rawJson}
//   download_and_install {rid, onEvent?: channel id} → null once installed; the
//                                       program then restarts
#pragma once

#include "platform/http_client.hpp"
#include "shell/config.hpp"
#include "shell/plugin.hpp"
#include "shell/services/minisign.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brevalon::shell {

class ResourceTable;

struct UpdaterOptions {
  http::Client* client = nullptr;      // null: the shared engine
  std::filesystem::path install_path;  // empty: this program's own file
  // Runs on the main thread after a successful install; default: exec the new file.
  std::function<void(const std::filesystem::path&)> restart;
  // Between the install's answer to the page and the restart: time to say so.
  std::chrono::milliseconds restart_delay{2000};
  std::string target;  // empty: "linux-<machine>"
  std::size_t max_download = std::size_t{1} << 30;
};

// "linux-x86_64" on this build's machine type.
std::string updater_target();

// Semantic-version precedence (build metadata ignored): <0, 0, >0.
int compare_semver(const SemVer& a, const SemVer& b);
Result<SemVer> parse_release_version(std::string_view text);

// Writes data beside the target, with the target's permission bits, and renames
// it over the target.
Status replace_program_file(const std::filesystem::path& target, std::span<const std::uint8_t> data);

// Marks every descriptor above stderr close-on-exec and execs the file.
// Returns only when exec failed.
void exec_program(const std::filesystem::path& path);

// Event name of a page channel; the page's Channel class listens to it.
std::string channel_event(std::uint64_t channel_id);

class Updater : public Plugin {
 public:
  explicit Updater(UpdaterOptions options = {});
  std::string_view name() const override { return "updater"; }
  Status initialize(const AppHandle& app, const nlohmann::json& settings) override;
  void handle(PluginCall& call) override;

  // Shared with transfers still in flight, so late callbacks never reach a
  // destroyed service.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brevalon::shell
