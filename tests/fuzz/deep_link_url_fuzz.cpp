// libFuzzer target: URL parsing and query decoding as the deep-link handler
// uses them.
#include "platform/form_urlencoded.hpp"
#include "platform/url.hpp"
#include "platform/utf8.hpp"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace url = brevalon::url;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto u = url::parse(text)) {
    const std::string href = u->href();
    if (!brevalon::utf8::is_valid(href)) std::abort();
    // A serialised URL parses again to itself.
    auto again = url::parse(href);
    if (!again || again->href() != href || again->path() != u->path()) std::abort();
    if (u->scheme.empty()) std::abort();
    for (const auto& [name, value] : brevalon::form::parse(u->query.value_or(""))) {
      if (!brevalon::utf8::is_valid(name) || !brevalon::utf8::is_valid(value)) std::abort();
    }
  }
  for (const auto& [name, value] : brevalon::form::parse(text)) {
    if (!brevalon::utf8::is_valid(name) || !brevalon::utf8::is_valid(value)) std::abort();
  }
  return 0;
}
