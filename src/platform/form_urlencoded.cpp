/*
 * Turns a query string or form body into decoded name and value pairs. The raw text is cut at its
 * separators first and each half decoded afterwards, so an escaped %26 or %3D ends up as data
 * instead of splitting a pair.
 */
#include "platform/form_urlencoded.hpp"

#include "platform/utf8.hpp"

namespace brevalon::form {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_part(std::string_view s) {
  std::string plus(s);
  // Before percent-decoding, so that %2B still comes out as a real plus.
  for (char& c : plus)
    if (c == '+') c = ' ';
  return utf8::lossy(percent_decode(plus));
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape cut off by the end, as in "a%4", fails the bounds check and is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Pairs parse(std::string_view input) {
  Pairs out;
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view piece = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    out.emplace_back(decode_part(name), decode_part(value));
  }
  return out;
}

}  // namespace brevalon::form
