#include "shell/bridge_message.hpp"

#include <sodium.h>

#include <cmath>
#include <cstdint>

namespace brevalon::shell {

namespace {

std::optional<std::vector<std::uint8_t>> from_base64(const std::string& text) {
  std::vector<std::uint8_t> raw(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  raw.resize(len);
  return raw;
}

std::optional<std::vector<std::uint8_t>> from_numbers(const std::vector<double>& numbers) {
  std::vector<std::uint8_t> raw;
  raw.reserve(numbers.size());
  for (const double n : numbers) {
    if (!(n >= 0 && n <= 255) || std::floor(n) != n) return std::nullopt;
    raw.push_back(static_cast<std::uint8_t>(n));
  }
  return raw;
}

std::string string_member(nlohmann::json& message, const char* key) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? std::move(it->get_ref<std::string&>()) : std::string();
}

Result<BridgeCall> decode_text(const std::string& text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return make_error(kMalformedBridgeMessage);
  BridgeCall call;
  call.secret = string_member(message, "s");
  call.command = string_member(message, "c");
  const auto args = message.find("a");
  call.body.value = args != message.end() ? std::move(*args) : nlohmann::json::object();
  return call;
}

}  // namespace

Result<BridgeCall> decode_bridge_message(BridgeFields fields) {
  if (fields.text) return decode_text(*fields.text);
  if (!fields.is_object) return make_error(kMalformedBridgeMessage);
  BridgeCall call;
  call.secret = std::move(fields.secret).value_or(std::string());
  call.command = std::move(fields.command).value_or(std::string());
  if (fields.b64) {
    auto raw = from_base64(*fields.b64);
    if (!raw) return make_error(kMalformedBridgeMessage);
    call.body.value = std::move(*raw);
  } else if (fields.bytes) {
    auto raw = from_numbers(*fields.bytes);
    if (!raw) return make_error(kMalformedBridgeMessage);
    call.body.value = std::move(*raw);
  } else {
    const std::string args = fields.args.value_or(std::string());
    auto parsed = nlohmann::json::parse(args.empty() ? std::string("{}") : args, nullptr, false);
    if (parsed.is_discarded()) return make_error(kMalformedBridgeMessage);
    call.body.value = std::move(parsed);
  }
  return call;
}

}  // namespace brevalon::shell
