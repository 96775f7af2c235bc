// The script the shell injects into the app's top-level pages, and the script
// that hands an event to them.
#pragma once

#include "platform/result.hpp"

#include <string>
#include <string_view>

namespace brevalon::shell {

// transport_js: a JS expression giving a function(message) → Promise of the
// reply text, or a falsy value when the transport is missing.
std::string bridge_script(std::string_view secret, std::string_view window_label, std::string_view scheme,
                          std::string_view transport_js);

std::string event_delivery_script(std::string_view event, std::string_view payload_json);

// Asking the page before its window closes: the bodies of two async functions the
// backend runs in the page's top frame, one after the other. The first answers at once
// whether the page lets the window go ("close") or asks its user ("asking"); the second,
// run only then, settles with the user's answer ("close" or "stay").
std::string_view close_question_script();
std::string_view close_answer_script();

enum class PageCloseReply { Close, Asking, Stay, Unknown };
// Reads a script's result (JSON text) or failure.
PageCloseReply read_close_reply(const Result<std::string>& reply);

}  // namespace brevalon::shell
