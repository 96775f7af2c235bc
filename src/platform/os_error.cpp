/*
 * Appends the error number to a system or caller-supplied text: "timed out" with 110 gives "timed
 * out (os error 110)".
 */
#include "platform/os_error.hpp"

#include <system_error>

namespace brevalon {

std::string os_error_text(int err) { return os_error_text(std::system_category().message(err), err); }

std::string os_error_text(std::string_view message, int err) {
  return std::string(message) + " (os error " + std::to_string(err) + ")";
}

}  // namespace brevalon
