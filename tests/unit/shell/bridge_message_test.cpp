/*
 * Checks how the fields of a message posted by the page become a secret, a command and a body, or
 * one fixed error. Arguments can come as JSON text, base64 or a list of numbers, or the whole call
 * can come as a single JSON text. Cases with separate fields start from a valid secret and command
 * and then change one thing. Calls in a single text are compared with a general JSON parse of the
 * same text, so the two readings can't drift apart.
 */
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using brevalon::shell::BridgeFields;
using brevalon::shell::decode_bridge_message;

// Returns a new object on each call, so a change made for one case can't reach another. No
// arguments are set, which on its own is a valid call.
BridgeFields with_command() {
  BridgeFields f;
  f.secret = "s3cret";
  f.command = "get_config";
  return f;
}

TEST(BridgeMessage, TheBodyFormsDecode) {
  auto json_call = with_command();
  // Separate arguments arrive as JSON text, and the decoder parses them into the body.
  json_call.args = R"({"payload":{"obs_port":4455}})";
  auto decoded = decode_bridge_message(json_call);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->secret, "s3cret");
  EXPECT_EQ(decoded->command, "get_config");
  EXPECT_EQ(decoded->body.json(), nlohmann::json::parse(R"({"payload":{"obs_port":4455}})"));

  auto b64_call = with_command();
  // The four characters stand for 0, 0, 7 and 63, six bits each. Put together, the 24 bits split
  // into the bytes 0, 1 and 255.
  b64_call.b64 = "AAH/";
  // When base64 is present it decides the body, and these arguments are not even checked for being
  // JSON.
  b64_call.args = "not json, and not looked at";
  decoded = decode_bridge_message(b64_call);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->body.raw(), (std::vector<std::uint8_t>{0, 1, 255}));

  auto numbers_call = with_command();
  // The numbers arrive as doubles and become bytes. 0 and 255 are the two ends of the accepted
  // range.
  numbers_call.bytes = std::vector<double>{0, 7, 255};
  decoded = decode_bridge_message(numbers_call);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->body.raw(), (std::vector<std::uint8_t>{0, 7, 255}));

  // A call posted as one JSON text carries its arguments as they are.
  BridgeFields text_call;
  // Here one text holds the secret, the command and the arguments under its three keys, and no
  // other field is set.
  text_call.text = R"({"s":"s3cret","c":"set_config","a":{"payload":{"obs_port":4455}}})";
  decoded = decode_bridge_message(text_call);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->secret, "s3cret");
  EXPECT_EQ(decoded->command, "set_config");
  EXPECT_EQ(decoded->body.json(), nlohmann::json::parse(R"({"payload":{"obs_port":4455}})"));
  // Without arguments: an empty object; a secret or command of another type: empty.
  text_call.text = R"({"s":7,"c":["get_config"]})";
  // A wrong type is no decoding error, so success alone doesn't show that a secret or a command
  // was sent. The caller has to compare the values.
  decoded = decode_bridge_message(text_call);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->body.json(), nlohmann::json::object());
  EXPECT_EQ(decoded->secret, "");
  EXPECT_EQ(decoded->command, "");

  // No arguments at all, or an empty text: an empty object. Missing strings are empty.
  decoded = decode_bridge_message(BridgeFields{});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->body.json(), nlohmann::json::object());
  EXPECT_EQ(decoded->secret, "");
  EXPECT_EQ(decoded->command, "");
  auto empty_args = with_command();
  empty_args.args = "";
  EXPECT_EQ(decode_bridge_message(empty_args)->body.json(), nlohmann::json::object());
  auto empty_b64 = with_command();
  empty_b64.b64 = "";
  EXPECT_TRUE(decode_bridge_message(empty_b64)->body.raw().empty());
}

// Whatever shape the text has (the page's usual one, escapes, other order,
// repeated keys), the call is what a general JSON reading of it says.
TEST(BridgeMessage, ACallTextDecodesAsItsJsonReads) {
  const std::vector<std::string> texts = {
      R"({"s":"ab01","c":"get_config","a":{}})",
      R"({"s":"ab01","c":"set_config","a":{"payload":{"obs_host":"h\u00e9","obs_port":4455}}})",
      R"({"s":"ab01","c":"store_token","a":{"token":null}})",
      R"({"s":"ab01","c":"get_config","a":[1,2]})",
      R"({"s":"ab01","c":"get_config","a":"{}"})",
      R"({"s":"ab01","c":"get\u005fconfig","a":{}})",
      R"({"s":"a\"b","c":"get_config","a":{}})",
      "{\"s\":\"ab01\",\"c\":\"caf\xc3\xa9\",\"a\":{}}",
      R"({"s":"ab01","c":"get_config","a":{},"c":"clear_token"})",
      R"({"s":"ab01","c":"get_config","a":{},"a":{"token":"t"}})",
      R"({"s":"ab01","c":"get_config","a":{} })",
      R"({"c":"get_config","s":"ab01","a":{"x":1}})",
      R"({"s":"ab01","c":"get_config"})",
      R"({"s":"","c":"","a":{}})",
  };
  for (const auto& text : texts) {
    const auto expected = nlohmann::json::parse(text);
    BridgeFields fields;
    fields.text = text;
    auto decoded = decode_bridge_message(fields);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error();
    EXPECT_EQ(decoded->secret, expected["s"].get<std::string>()) << text;
    EXPECT_EQ(decoded->command, expected["c"].get<std::string>()) << text;
    // The general reading gets the same default as the decoder, an empty object when the text has
    // no "a".
    EXPECT_EQ(decoded->body.json(), expected.value("a", nlohmann::json::object())) << text;
  }
  // Texts that start like the usual one but are not JSON are refused.
  for (const char* text : {R"({"s":"ab01","c":"get_config","a":{}} {})", R"({"s":"ab01","c":"get_config","a":{"x":}})",
                           R"({"s":"ab01","c":"get_config","a":})", "{\"s\":\"ab01\",\"c\":\"\xff\",\"a\":{}}"}) {
    BridgeFields fields;
    fields.text = text;
    auto decoded = decode_bridge_message(fields);
    // In turn: a second value after the call, a key without a value inside the arguments, no
    // arguments after "a":, and the byte 0xFF, which never occurs in UTF-8. Matching only the
    // start of the text would let these through.
    EXPECT_FALSE(decoded) << text;
  }
}

TEST(BridgeMessage, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    BridgeFields fields;
  };
  // Takes a function that spoils one part of a valid call, so a refusal can only come from that
  // part.
  auto make = [](auto change) {
    BridgeFields f = with_command();
    change(f);
    return f;
  };
  // The byte cases need a check before the conversion. Turning 256, -1 or NaN from a double into a
  // byte is undefined in C++, and 1.5 would quietly become 1. NaN compares false with both bounds,
  // so a test that only looks for values outside them misses it. Base64 must come in whole groups
  // of four, which "AAH" is not.
  const std::vector<Case> cases = {
      {"not an object", make([](BridgeFields& f) { f.is_object = false; })},
      {"base64 with a stray character", make([](BridgeFields& f) { f.b64 = "AAH/!"; })},
      {"base64 cut short", make([](BridgeFields& f) { f.b64 = "AAH"; })},
      {"base64 followed by text", make([](BridgeFields& f) { f.b64 = "AAH/ x"; })},
      {"a byte over 255", make([](BridgeFields& f) {
         f.bytes = std::vector<double>{1, 256};
       })},
      {"a negative byte", make([](BridgeFields& f) { f.bytes = std::vector<double>{-1}; })},
      {"a fractional byte", make([](BridgeFields& f) { f.bytes = std::vector<double>{1.5}; })},
      {"a byte that is not a number", make([](BridgeFields& f) { f.bytes = std::vector<double>{std::nan("")}; })},
      {"arguments that are not JSON", make([](BridgeFields& f) { f.args = "{\"a\":"; })},
      {"arguments with invalid UTF-8", make([](BridgeFields& f) { f.args = "{\"a\":\"\xff\"}"; })},
      {"arguments followed by text", make([](BridgeFields& f) { f.args = "{} {}"; })},
      {"a text that is not JSON", make([](BridgeFields& f) { f.text = "get_config"; })},
      {"a text that is no object", make([](BridgeFields& f) { f.text = R"(["s3cret","get_config"])"; })},
      {"a text followed by more", make([](BridgeFields& f) { f.text = R"({"c":"get_config"} {})"; })},
      {"a text with invalid UTF-8", make([](BridgeFields& f) { f.text = "{\"c\":\"\xff\"}"; })},
  };
  for (const auto& c : cases) {
    auto decoded = decode_bridge_message(c.fields);
    ASSERT_FALSE(decoded) << c.what;
    // All faults give the same text, so the label in the case is what tells them apart when a
    // check fails.
    EXPECT_EQ(decoded.error(), "malformed bridge message") << c.what;
  }
}

}  // namespace
