// UTF-8 checks and lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace brevalon::utf8 {

bool is_valid(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as browsers and most decoders do).
std::string lossy(std::string_view bytes);

}  // namespace brevalon::utf8
