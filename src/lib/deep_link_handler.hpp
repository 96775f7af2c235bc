// Captures a login token delivered through the app's URL scheme.
#pragma once

#include "platform/url.hpp"
#include "shell/app.hpp"

#include <string>
#include <vector>

namespace brevalon {

// Handles one "deep-link://new-url" payload: the JSON text of an array of URLs.
void handle_deep_link(const std::string& payload_json, const shell::AppHandle& app);

// The URL list as the "Deep link received" line shows it, with the value of
// every "token" pair of the query and of the fragment masked.
std::string describe_deep_links(const std::vector<url::Url>& urls);

}  // namespace brevalon
