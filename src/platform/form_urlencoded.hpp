// application/x-www-form-urlencoded: the pairs of a URL query or a form body.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevalon::form {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" (empty pieces skipped), each piece at its first "=" (none:
// empty value), turns "+" into a space and percent-decodes name and value;
// bytes that are not UTF-8 become U+FFFD. Pairs keep their order.
Pairs parse(std::string_view input);

// Percent-decodes bytes: "%" and two hex digits make one byte, any other "%"
// stays as it is.
std::string percent_decode(std::string_view s);

}  // namespace brevalon::form
