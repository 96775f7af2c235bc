// Pieces of the obs-websocket 5 protocol that need no connection: the
// authentication string and the names of the RequestStatus codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevalon::obs {

// base64(sha256(base64(sha256(password + salt)) + challenge))
std::string authentication_string(std::string_view password, std::string_view salt, std::string_view challenge);

// The RequestStatus enumeration's name for a code, or none for a code the
// protocol does not define.
std::optional<std::string_view> request_status_name(std::int64_t code);

}  // namespace brevalon::obs
