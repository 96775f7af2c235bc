// UTF-8 checks and lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace brevalon::utf8 {

bool is_valid(std::string_view bytes);

// The length of the well-formed sequence that starts at bytes[i], 0 when it
// is ill-formed (or cut short by the end).
std::size_t sequence_length(std::string_view bytes, std::size_t i);

// The bytes with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as browsers and most decoders do).
std::string lossy(std::string_view bytes);

}  // namespace brevalon::utf8
