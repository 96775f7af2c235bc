// Reading and writing the stored desktop settings record.
#include "commands/config/config_commands.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::DesktopConfig;

// A complete record of 157 characters that sets all seven fields. Its auto_check_updates is true,
// so a row where the reader filled in false can't be mistaken for it.
const char* kFull =
    R"({"api_url":"https://x.example","local_server_port":9000,"obs_host":"h","obs_port":4456,"obs_password":"p","minimize_to_tray":false,"auto_check_updates":true})";

// Folds both outcomes into one string, the record written out again or the refusal with its
// position, so each row of the table below needs just one expected text.
std::string read(const std::string& text) {
  auto r = brevalon::read_desktop_config_text(text);
  return r ? brevalon::serialize_desktop_config(*r) : "refused: " + r.error().display();
}

TEST(DesktopConfigText, ReadingRules) {
  const std::string full = kFull;
  // Left without the closing brace, so a row can end the object here or append the last field or
  // an unknown one.
  const std::string no_auto =
      R"({"api_url":"https://x.example","local_server_port":9000,"obs_host":"h","obs_port":4456,"obs_password":"p","minimize_to_tray":false)";
  const std::string six = R"(["https://x.example",9000,"h",4456,"p",false)";
  struct Case {
    std::string stored;
    std::string result;  // the record read, or the refusal
  };
  // A value of the wrong type or range is reported where it ends: 70000 follows 21 characters,
  // hence column 26. A missing field shows only at the closing brace, a repeated one at the end of
  // its second key. An absent auto_check_updates reads as false, unknown keys are dropped, and
  // names match by exact case, which is why API_URL leaves api_url missing.
  const std::vector<Case> cases = {
      {full, full},
      {" \n\t" + full + "\r\n ", full},
      {no_auto + "}", no_auto + ",\"auto_check_updates\":false}"},
      {no_auto + ",\"extra\":{\"k\":[1,2]}}", no_auto + ",\"auto_check_updates\":false}"},
      {six + ",true]", no_auto + ",\"auto_check_updates\":true}"},
      {six + "]", no_auto + ",\"auto_check_updates\":false}"},
      {six + ",true,1]", "refused: trailing characters at line 1 column 51"},
      {R"(["https://x.example",9000,"h",4456,"p"])",
       "refused: invalid length 5, expected struct DesktopConfig with 7 elements at line 1 column 39"},
      {full + "x", "refused: trailing characters at line 1 column 158"},
      {R"({"api_url":"a","local_server_port":9000,"obs_host":"h","obs_port":1,"minimize_to_tray":true})",
       "refused: missing field `obs_password` at line 1 column 92"},
      {R"({"local_server_port":70000})", "refused: invalid value: integer `70000`, expected u16 at line 1 column 26"},
      {R"({"local_server_port":-1})", "refused: invalid value: integer `-1`, expected u16 at line 1 column 23"},
      {R"({"local_server_port":8990.5})",
       "refused: invalid type: floating point `8990.5`, expected u16 at line 1 column 27"},
      {R"({"local_server_port":"8990"})", "refused: invalid type: string \"8990\", expected u16 at line 1 column 27"},
      {R"({"api_url":null})", "refused: invalid type: null, expected a string at line 1 column 15"},
      {R"({"minimize_to_tray":1})", "refused: invalid type: integer `1`, expected a boolean at line 1 column 21"},
      {R"({"auto_check_updates":null})", "refused: invalid type: null, expected a boolean at line 1 column 26"},
      {R"({"API_URL":"x"})", "refused: missing field `api_url` at line 1 column 15"},
      {R"({"obs_host":"a","obs_host":"b"})", "refused: duplicate field `obs_host` at line 1 column 26"},
      {"\"text\"", "refused: invalid type: string \"text\", expected struct DesktopConfig at line 1 column 6"},
      {"", "refused: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.stored), c.result) << c.stored;
}

TEST(DesktopConfigText, WriterEscapesAndKeepsOrder) {
  DesktopConfig c = brevalon::default_desktop_config();
  c.api_url = "a\"b\\c\n\x01\xc3\xa9";
  // Zero here and 65535 below are the two ends of the u16 range.
  c.local_server_port = 0;
  c.obs_port = 65535;
  c.obs_password = "";
  EXPECT_EQ(brevalon::serialize_desktop_config(c),
            "{\"api_url\":\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\",\"local_server_port\":0,\"obs_host\":\"localhost\","
            "\"obs_port\":65535,\"obs_password\":\"\",\"minimize_to_tray\":true,\"auto_check_updates\":true}");
  // What is written reads back the same.
  EXPECT_EQ(brevalon::read_desktop_config_text(brevalon::serialize_desktop_config(c)).value(), c);
}

TEST(DesktopConfigText, Defaults) {
  const DesktopConfig d = brevalon::default_desktop_config();
  EXPECT_EQ(d.api_url.rfind("https://", 0), 0u);
  EXPECT_NE(d.api_url.back(), '/');
  EXPECT_EQ(d.local_server_port, 8990);
  EXPECT_EQ(d.obs_host, "localhost");
  EXPECT_EQ(d.obs_port, 4455);
  EXPECT_EQ(d.obs_password, "");
  EXPECT_TRUE(d.minimize_to_tray);
  // The defaults have this on, while a stored record that lacks the field reads as false.
  EXPECT_TRUE(d.auto_check_updates);
}

}  // namespace
