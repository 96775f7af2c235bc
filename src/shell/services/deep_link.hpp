// The deep-link service: takes up a URL of the app's scheme given as the
// program's only command-line argument and publishes it as
// "deep-link://new-url" (the JSON text of an array of URL strings).
#pragma once

#include "shell/plugin.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevalon::shell {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

class DeepLinkService : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  // Subscribes to the URL event; a URL taken up before the subscription is
  // handed to the new subscriber too, so the start-up link is not lost.
  virtual void on_open_url(std::function<void(const std::string& payload_json)> handler) = 0;
  virtual std::optional<std::vector<std::string>> current() const = 0;
};

}  // namespace brevalon::shell
