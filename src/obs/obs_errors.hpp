// Display texts of the OBS WebSocket client's failures. They reach the page
// inside the OBS commands' error texts, so they are fixed word for word.
#pragma once

#include <string>
#include <string_view>

namespace brevalon::obs::errors {

inline constexpr std::string_view kConnect = "failed to connect to the obs-websocket plugin";
inline constexpr std::string_view kConnectTimeout = "timeout happened before the connection could be established";
inline constexpr std::string_view kHandshake = "failed to execute the handshake with obs-websocket";
inline constexpr std::string_view kSerializeMessage = "failed to serialize message";
inline constexpr std::string_view kSend = "failed to send message to the obs-websocket plugin";
inline constexpr std::string_view kReceiveClosed = "send side is closed";
inline constexpr std::string_view kDeserialize = "the response message could not be deserialized";

// "API error: {status name}"
inline std::string api(std::string_view status_name) { return "API error: " + std::string(status_name); }

inline std::string obs_studio_version(std::string_view found, std::string_view required) {
  return "obs studio version " + std::string(found) + " doesn't match required " + std::string(required);
}
inline std::string obs_websocket_version(std::string_view found, std::string_view required) {
  return "obs-websocket version " + std::string(found) + " doesn't match required " + std::string(required);
}
inline std::string rpc_version(unsigned long long requested, unsigned long long negotiated) {
  return "RPC version " + std::to_string(requested) + " requested, but server negotiated version " +
         std::to_string(negotiated);
}

}  // namespace brevalon::obs::errors
