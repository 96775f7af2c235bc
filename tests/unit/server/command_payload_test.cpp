// Reading the body of "/command": which faults are syntax (400) and which are
// the wrong shape (422), and what is read.
#include "server/server_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brevalon::server {
namespace {

using ::testing::HasSubstr;

// One text and what reading it must give. For a success, command_or_error is compared whole with
// the command; for a failure it only has to occur somewhere in the error text.
struct Case {
  std::string text;
  bool ok;
  std::string command_or_error;  // the command read, or a part of the error
  bool syntax = false;           // for errors
  // The default stands for no data at all. It is not valid JSON, so it can't be mistaken for the
  // dump of a real value.
  std::string data = "<none>";   // data as compact JSON, for successes
};

// Makes empty arrays inside each other: nested(3) is "[[[]]]". The enclosing object or pair adds
// one more level, so nested(126) as data is 127 deep and is read, while nested(127) is 128 deep
// and is refused. Skipped fields don't meet this bound: 5000 levels pass there.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(CommandPayload, ReadsObjectsAndPairs) {
  // A null data reads the same as a missing one. Expected data has its keys sorted, as
  // nlohmann::json keeps them that way, so "n" comes before "overlayId" although the text has them
  // the other way round.
  const Case cases[] = {
      {R"({"command":"a"})", true, "a"},
      {R"({"command":"a","data":null})", true, "a"},
      {R"( {"data":{"overlayId":"x","n":[1,2.5,-3,true]},"command":"a"} )", true, "a", false,
       R"({"n":[1,2.5,-3,true],"overlayId":"x"})"},
      {R"({"command":"\u00e9\n","skip":{"deep":[[{}]]},"skip":1})", true, "\xC3\xA9\n"},
      {R"(["a",null])", true, "a"},
      {R"(["a",{"overlayId":"x"}])", true, "a", false, R"({"overlayId":"x"})"},
      {R"({"command":"a","data":)" + nested(126) + "}", true, "a", false, "[" + nested(125) + "]"},
      {R"({"command":"a","skip":)" + nested(5000) + "}", true, "a"},
      {R"({"command":"a","data":)" + nested(127) + "}", false, "recursion limit exceeded", true},
      {R"(["a",)" + nested(127) + "]", false, "recursion limit exceeded", true},
      {nested(3), false, "invalid type: sequence, expected a string", false},
      {R"({"command":"a","skip":[1,}]})", false, "expected value", true},
      {R"({"command":"a","skip":{"k" 1}})", false, "expected `:`", true},
      {R"({"command":"a","skip":[)", false, "EOF while parsing", true},
      {R"({"command":"a"}{})", false, "trailing characters", true},
      {R"(["a",null,null])", false, "trailing characters", true},
      {"", false, "EOF while parsing a value at line 1 column 0", true},
      {R"({"command":"a",})", false, "trailing comma", true},
      {R"({})", false, "missing field `command`", false},
      {R"({"command":"a","command":"b"})", false, "duplicate field `command`", false},
      {R"({"data":1,"command":"a","data":2})", false, "duplicate field `data`", false},
      {R"({"command":null})", false, "invalid type: null, expected a string", false},
      {R"(["a"])", false, "invalid length 1, expected struct CommandPayload with 2 elements", false},
      {R"([])", false, "invalid length 0, expected struct CommandPayload with 2 elements", false},
      {R"(true)", false, "invalid type: boolean `true`, expected struct CommandPayload", false},
      // A shape error met before a syntax error wins, as the text is read in order.
      {R"({"command":1,)", false, "invalid type: integer `1`, expected a string", false},
  };
  for (const Case& c : cases) {
    // The deep cases are thousands of characters long, so the trace shows just the start.
    SCOPED_TRACE(c.text.substr(0, 80));
    auto r = json::read_record_text(c.text, command_payload_spec());
    // A fatal check, because the lines below use either the record or the error, and only one of
    // them exists.
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? std::string() : r.error().display());
    if (c.ok) {
      EXPECT_EQ(r->command, c.command_or_error);
      EXPECT_EQ(r->data ? r->data->dump() : "<none>", c.data);
    } else {
      EXPECT_THAT(r.error().display(), HasSubstr(c.command_or_error));
      EXPECT_EQ(r.error().is_syntax, c.syntax);
    }
  }
}

// Fields are written in a fixed order, and missing data is written as null, not left out. The last
// part reads from an already parsed value instead of from text.
TEST(CommandPayload, JsonFieldRoundTripsThroughTheWriter) {
  CommandPayload p{"x", nlohmann::json::parse(R"({"a":[1,"b",null]})")};
  EXPECT_EQ(json::write_record(p, command_payload_spec()), R"({"command":"x","data":{"a":[1,"b",null]}})");
  p.data.reset();
  EXPECT_EQ(json::write_record(p, command_payload_spec()), R"({"command":"x","data":null})");
  auto v = json::read_record(nlohmann::json::parse(R"({"command":"x","data":[1]})"), command_payload_spec());
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->data->dump(), "[1]");
}

TEST(ServerState, CommandsAndTheirReplies) {
  ServerState s;
  EXPECT_EQ(to_json(s), R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
  s.active_overlay = "intro \"A\"";
  // The largest 64-bit value, 2^64 - 1. A double can't hold it exactly, so the writer has to print
  // it as an unsigned integer.
  s.alerts_queued = 18446744073709551615u;
  EXPECT_EQ(to_json(s), R"({"status":"ok","active_overlay":"intro \"A\"","alerts_queued":18446744073709551615})");
  // The state's own to_json and the general record writer must agree byte for byte.
  EXPECT_EQ(to_json(s), json::write_record(s, server_state_spec()));
  // An overlay that is set but empty stays "", distinct from null.
  s.active_overlay = "";
  EXPECT_EQ(to_json(s), R"({"status":"ok","active_overlay":"","alerts_queued":18446744073709551615})");
  s.active_overlay.reset();
  s.alerts_queued = UINT64_MAX;
  // The command changes the state in place and returns only the reply. Starting from the maximum
  // shows that the count goes round to 0 and the command still succeeds.
  const CommandReply r = apply_command(s, CommandPayload{"alert:trigger", std::nullopt});
  EXPECT_EQ(s.alerts_queued, 0u);  // wraps
  EXPECT_EQ(to_json(r), R"({"success":true,"message":"Alert triggered"})");
  // The unknown name is repeated in the message, so its quote has to be escaped.
  EXPECT_EQ(to_json(apply_command(s, CommandPayload{"nope\"", std::nullopt})),
            R"({"success":false,"message":"Unknown command: nope\""})");
}

}  // namespace
}  // namespace brevalon::server
