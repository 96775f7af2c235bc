// The one form in which operating-system errors reach callers and the page:
// "<system text> (os error N)".
#pragma once

#include <string>
#include <string_view>

namespace brevalon {

// The system's text for errno value err, then " (os error err)".
std::string os_error_text(int err);
// A text the caller already has for the error (an error_code's message, say).
std::string os_error_text(std::string_view message, int err);

}  // namespace brevalon
