// A message posted on a page's bridge handler, as the toolkit read it from the
// page's object, and the call it decodes to. The toolkit only copies the
// fields; every check of their content is here, so it runs without a display.
#pragma once

#include "platform/result.hpp"
#include "shell/invoke.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brevalon::shell {

inline constexpr const char* kMalformedBridgeMessage = "malformed bridge message";

// The page posts either one JSON text (a call with JSON arguments: an object
// with "s" secret, "c" command and "a" the arguments themselves; one string is
// the cheapest thing to read off the handler's value) or an object: "s", "c",
// then one body form: "b64" (base64 of raw bytes), "b" (an array of byte
// numbers) or "a" (JSON text of the arguments). A field that is absent or of
// another type is none.
struct BridgeFields {
  bool is_object = true;            // false: the page posted something that is no object
  std::optional<std::string> text;  // the page posted a string: all of the call
  std::optional<std::string> secret;
  std::optional<std::string> command;
  std::optional<std::string> b64;
  std::optional<std::vector<double>> bytes;
  std::optional<std::string> args;
};

struct BridgeCall {
  std::string secret;
  std::string command;
  InvokeBody body;
};

// The call, or kMalformedBridgeMessage: not an object, a text that is not a
// JSON object, base64 that does not decode, an element of "b" that is no byte,
// or "a" that is not JSON. A body form of another type counts as absent;
// missing arguments are {}.
Result<BridgeCall> decode_bridge_message(BridgeFields fields);

}  // namespace brevalon::shell
