/*
 * Turns what a page posted into a secret, a command and a body. A posted string goes through a
 * fast reader for the usual layout, then through the general JSON parser if that reader declines;
 * a posted object is decoded from its separate fields. The secret is only extracted here, not
 * compared with anything, and malformed input comes back as an error result.
 */
#include "shell/bridge_message.hpp"

#include <sodium.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevalon::shell {

namespace {

std::optional<std::vector<std::uint8_t>> from_base64(const std::string& text) {
  // Four characters give three bytes; the extra 3 cover a last incomplete group, so 7 characters
  // get room for 6 bytes.
  std::vector<std::uint8_t> raw(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so end must also be compared with the end of the text.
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
    // Written as a negated range so that NaN fails too; 256 and 12.5 are also refused. The check
    // must precede the cast, which is undefined for values out of range.
    if (!(n >= 0 && n <= 255) || std::floor(n) != n) return std::nullopt;
    raw.push_back(static_cast<std::uint8_t>(n));
  }
  return raw;
}

std::string string_member(nlohmann::json& message, const char* key) {
  // Moves the string out of the message, leaving that member unspecified. An absent or non-string
  // member reads as empty.
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? std::move(it->get_ref<std::string&>()) : std::string();
}

// What the page's own script posts, JSON.stringify({ s, c, a }), read without
// a JSON parser for its secret and name (plain ASCII there) and without one at
// all for empty arguments: this runs on the main thread for every call, where a
// general parse of the whole text costs a few microseconds. Anything else
// (escapes, other keys or order) is left to the parser.
std::optional<BridgeCall> decode_usual_text(std::string_view text) {
  auto take = [&text](std::string_view literal) {
    if (!text.starts_with(literal)) return false;
    text.remove_prefix(literal.size());
    return true;
  };
  auto plain_string = [&text](std::string& out) {
    const auto end = text.find('"');
    if (end == std::string_view::npos) return false;
    // An escaped quote would end the search too early, but its backslash lies before that quote
    // and makes the reader decline.
    for (const char ch : text.substr(0, end)) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
    }
    out.assign(text.substr(0, end));
    text.remove_prefix(end + 1);
    return true;
  };
  BridgeCall call;
  if (!take(R"({"s":")") || !plain_string(call.secret) || !take(R"(,"c":")") || !plain_string(call.command) ||
      !take(R"(,"a":)") || text.empty() || text.back() != '}')
    return std::nullopt;
  // Drops the brace of the outer object: {"s":"k","c":"ping","a":{}} has {}} left here, and then
  // {}. A further key after the arguments would leave text that fails to parse, and so reaches the
  // general parser.
  text.remove_suffix(1);
  if (text == "{}") {
    call.body.value = nlohmann::json::object();
    return call;
  }
  auto args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return std::nullopt;
  call.body.value = std::move(args);
  return call;
}

Result<BridgeCall> decode_text(const std::string& text) {
  if (auto usual = decode_usual_text(text)) return std::move(*usual);
  auto message = nlohmann::json::parse(text, nullptr, false);
  // A failed parse yields a discarded value, which is no object either, so this one test covers
  // both cases.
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
  // The forms have a fixed precedence: text, then b64, then bytes, then args.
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
