// The script the shell injects into the app's top-level pages, and the script
// that hands an event to them.
#pragma once

#include <string>
#include <string_view>

namespace brevalon::shell {

// transport_js: a JS expression giving a function(message) → Promise of the
// reply text, or a falsy value when the transport is missing.
std::string bridge_script(std::string_view secret, std::string_view window_label, std::string_view scheme,
                          std::string_view transport_js);

std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace brevalon::shell
