// Captures a login token delivered through the app's URL scheme.
#pragma once

#include "shell/app.hpp"

#include <string>

namespace brevalon {

void handle_deep_link(const std::string& payload_json, const shell::AppHandle& app);

}  // namespace brevalon
