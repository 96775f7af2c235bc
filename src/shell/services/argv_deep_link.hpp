// Deep-link service fed by the command line.
#pragma once

#include "shell/services/deep_link.hpp"

#include <mutex>

namespace brevalon::shell {

// The scheme of an absolute URL, lower-cased, or empty when the text is no URL.
std::string url_scheme(std::string_view text);

class ArgvDeepLinkService : public DeepLinkService {
 public:
  Status initialize(const AppHandle& app, const nlohmann::json& settings) override;
  void on_open_url(std::function<void(const std::string& payload_json)> handler) override;
  std::optional<std::vector<std::string>> current() const override;
  void handle(PluginCall& call) override;

 private:
  mutable std::mutex m_;
  AppHandle app_;
  std::vector<std::string> schemes_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace brevalon::shell
