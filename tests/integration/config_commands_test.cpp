// get_config and set_config through the bridge of the running program.
#include "commands/config/desktop_config.hpp"
#include "platform/secrets.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;

// Replies are compared as exact text, so key order and spacing here are part of what is tested.
// The api_url comes from the program's own defaults; the other values are spelled out, so a
// changed default fails these tests.
std::string defaults_json() {
  return R"({"api_url":")" + brevalon::default_desktop_config().api_url +
         R"(","local_server_port":8990,"obs_host":"localhost","obs_port":4455,"obs_password":"","minimize_to_tray":true,"auto_check_updates":true})";
}

// Both ports, the host, the password and minimize_to_tray differ from defaults_json(), so a load
// that fell back to the defaults cannot pass for a successful one.
const char* kStored =
    R"({"api_url":"https://s.example","local_server_port":9001,"obs_host":"obs","obs_port":4460,"obs_password":"pw","minimize_to_tray":false,"auto_check_updates":true})";

// The type of the argument decides the form on disk: given text, as kStored or record.dump(), the
// record becomes a JSON string inside the outer JSON object, which is the form the program loads.
void write_config_bin(const UserDirs& dirs, const nlohmann::json& desktop_config_value) {
  UserDirs::write(dirs.data_dir() / "config.bin", nlohmann::json{{"desktop_config", desktop_config_value}}.dump(2));
}

TEST(ConfigCommands, FirstStartAnswersDefaultsAndLeavesAnEmptyFile) {
  UserDirs dirs;
  {
    // The inner scope ends the program before the file is read below: config.bin is absent while
    // it runs and holds an empty object once it has stopped.
    RunningProgram app;
    // Any argument object, extra keys and a page-sent "state" included.
    EXPECT_EQ(app.text("get_config"), defaults_json());
    EXPECT_EQ(app.text("get_config", {{"state", 1}, {"x", true}}), defaults_json());
    EXPECT_FALSE(std::filesystem::exists(dirs.data_dir() / "config.bin"));
  }
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "config.bin"), "{}");
}

TEST(ConfigCommands, LoadFallsBackToTheWholeDefaults) {
  struct Case {
    std::string file;  // content of config.bin
    std::string reply;
  };
  const std::string stored_file = nlohmann::json{{"desktop_config", kStored}}.dump(2);
  // A record that cannot be used is dropped as a whole. The trailing "x" spoils nothing but the
  // end of the text, yet none of the fields before it are kept.
  const std::vector<Case> cases = {
      {stored_file, kStored},
      {"not json", defaults_json()},
      {nlohmann::json{{"desktop_config", nlohmann::json::parse(kStored)}}.dump(2), defaults_json()},  // not a string
      {nlohmann::json{{"desktop_config", std::string(kStored) + "x"}}.dump(2), defaults_json()},
      {nlohmann::json{{"other", kStored}}.dump(2), defaults_json()},
  };
  for (const auto& c : cases) {
    // Fresh directories for each case, and the file is written before the program starts, since
    // the case is about what loading finds.
    UserDirs dirs;
    UserDirs::write(dirs.data_dir() / "config.bin", c.file);
    RunningProgram app;
    EXPECT_EQ(app.text("get_config"), c.reply) << c.file;
  }
}

TEST(ConfigCommands, SetConfigAppliesReadsAndStores) {
  UserDirs dirs;
  RunningProgram app;
  const std::string base = defaults_json();
  struct Case {
    nlohmann::json payload;
    std::string reply;  // of set_config
    std::string after;  // get_config afterwards: "" = unchanged
  };
  // Replaces the first match in the defaults, so from must occur there and must not occur earlier,
  // for instance in api_url. with("8990", "0") turns "local_server_port":8990 into
  // "local_server_port":0.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = base;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string e = "error: invalid args `payload` for command `set_config`: ";
  // Unknown keys are ignored and a null field keeps its value. Ports take 0 to 65535, so 0 is
  // stored and 65536 refused. An array is read by position in the order of the record and needs
  // exactly 7 elements: the third one, "arr", lands in obs_host.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), "null", ""},
      {{{"obsHost", "camel"}, {"localServerPort", 1}}, "null", ""},
      {{{"local_server_port", 0}}, "null", with("8990", "0")},
      {{{"local_server_port", 8990}, {"obs_host", nullptr}}, "null", ""},
      {{{"local_server_port", "8990"}}, e + "invalid type: string \"8990\", expected u16", ""},
      {{{"local_server_port", 65536}}, e + "invalid value: integer `65536`, expected u16", ""},
      {{{"obs_port", -1}}, e + "invalid value: integer `-1`, expected u16", ""},
      {{{"obs_port", 4455.5}}, e + "invalid type: floating point `4455.5`, expected u16", ""},
      {{{"minimize_to_tray", "yes"}}, e + "invalid type: string \"yes\", expected a boolean", ""},
      // one wrong value refuses all: the host is not applied either
      {{{"obs_host", "new"}, {"obs_port", "x"}}, e + "invalid type: string \"x\", expected u16", ""},
      {nlohmann::json::array({nullptr, nullptr, "arr", nullptr, nullptr, nullptr, nullptr}), "null",
       with("\"obs_host\":\"localhost\"", "\"obs_host\":\"arr\"")},
      {nlohmann::json::array({nullptr, nullptr, "localhost", nullptr, nullptr, nullptr}),
       e + "invalid length 6, expected struct ConfigPayload with 7 elements", ""},
      {nlohmann::json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
       e + "invalid length 8, expected fewer elements in array", ""},
      {"text", e + "invalid type: string \"text\", expected struct ConfigPayload", ""},
      {nullptr, e + "invalid type: null, expected struct ConfigPayload", ""},
      {7, e + "invalid type: integer `7`, expected struct ConfigPayload", ""},
  };
  // What get_config should answer next. A case with an empty after leaves it alone, which is how
  // refused payloads are shown to change nothing.
  std::string current = base;
  for (const auto& c : cases) {
    EXPECT_EQ(app.text("set_config", {{"payload", c.payload}, {"state", "ignored"}}), c.reply) << c.payload.dump();
    if (!c.after.empty()) current = c.after;
    EXPECT_EQ(app.text("get_config"), current) << c.payload.dump();
    // Put back what the case changed.
    app.text("set_config", {{"payload", nlohmann::json::parse(base)}});
    // The call above names all seven fields with non-null values, so it undoes any case and the
    // next one starts from the defaults again.
    current = base;
  }
  // A missing payload key has an error of its own, unlike a payload that is present but null,
  // which is an invalid type in the table above.
  EXPECT_EQ(app.text("set_config", nlohmann::json::object()),
            "error: invalid args `payload` for command `set_config`: command set_config missing required key payload");
}

TEST(ConfigCommands, StoredFormAndProtectedPassword) {
  UserDirs dirs;
  {
    RunningProgram app;
    ASSERT_EQ(app.text("set_config", {{"payload", nlohmann::json::parse(kStored)}}), "null");
    const std::string file = UserDirs::read(dirs.data_dir() / "config.bin");
    // The record stands as one escaped string on the second line.
    const auto second_line =
        file.substr(file.find('\n') + 1, file.find('\n', file.find('\n') + 1) - file.find('\n') - 1);
    // rfind with position 0 matches at the start of the line alone, so this is a prefix check,
    // including the two-space indent.
    EXPECT_EQ(second_line.rfind("  \"desktop_config\": \"{\\\"api_url\\\":\\\"https://s.example\\\",", 0), 0u) << file;
    EXPECT_EQ(file.back(), '}');
    // Two parses are needed: the first opens the file, the second the record held in it as a
    // string.
    auto stored = nlohmann::json::parse(nlohmann::json::parse(file)["desktop_config"].get<std::string>());
    const std::string sealed = stored["obs_password"];
    EXPECT_TRUE(brevalon::secrets::is_protected(sealed));
    // Quotes inside the record are escaped in the file, so the plain password has to be searched
    // for in its escaped form.
    EXPECT_EQ(file.find("\\\"pw\\\""), std::string::npos);
    // Keeps the password on null, clears it on the empty string.
    EXPECT_EQ(app.text("set_config", {{"payload", {{"obs_password", nullptr}}}}), "null");
    EXPECT_EQ(app.text("get_config"), kStored);
  }
  {
    RunningProgram app;  // a new run reads it back, password opened
    EXPECT_EQ(app.text("get_config"), kStored);
    EXPECT_EQ(app.text("set_config", {{"payload", {{"obs_password", ""}}}}), "null");
    EXPECT_NE(app.text("get_config").find("\"obs_password\":\"\""), std::string::npos);
  }
}

TEST(ConfigCommands, PasswordsOfEarlierVersionsAndUnreadableOnes) {
  UserDirs dirs;
  write_config_bin(dirs, kStored);  // plain, as earlier versions wrote it
  {
    RunningProgram app;
    EXPECT_EQ(app.text("get_config"), kStored);
  }
  // Protected with a key that is gone: the password reads as none, the rest stays.
  std::string foreign;
  {
    UserDirs other;
    foreign = *brevalon::secrets::protect("pw", brevalon::secrets::Purpose::ObsPassword);
  }
  auto record = nlohmann::json::parse(kStored);
  // nlohmann::json sorts object keys, so record.dump() has another key order than kStored. The
  // reply keeps its fixed order, which is why expected is built from kStored.
  record["obs_password"] = foreign;
  write_config_bin(dirs, record.dump());
  RunningProgram app;
  std::string expected = kStored;
  // The 4 characters replaced are pw and its two quotes.
  expected.replace(expected.find("\"pw\""), 4, "\"\"");
  EXPECT_EQ(app.text("get_config"), expected);
}

TEST(ConfigCommands, FailedSaveKeepsTheChangeInMemory) {
  UserDirs dirs;
  // The data home lies below a file: the directory cannot be made.
  UserDirs::write(dirs.root() / "blocker", "x");
  dirs.env().set("XDG_DATA_HOME", (dirs.root() / "blocker" / "data").string());
  RunningProgram app;
  EXPECT_EQ(app.text("set_config", {{"payload", {{"obs_port", 1234}, {"obs_password", "sec"}}}}),
            "error: Not a directory (os error 20)");
  // The two fields are neighbours in the reply, so one search shows that both changes survived the
  // failed save.
  EXPECT_NE(app.text("get_config").find("\"obs_port\":1234,\"obs_password\":\"sec\""), std::string::npos);
}

TEST(ConfigCommands, UnknownDataFolder) {
  UserDirs dirs;
  dirs.env().set("XDG_DATA_HOME", std::nullopt);
  // With XDG_DATA_HOME unset and a relative HOME there is no data folder to use. Reading still
  // answers the defaults, and a set reports the error yet stays in memory.
  dirs.env().set("HOME", "not/absolute");
  RunningProgram app;
  EXPECT_EQ(app.text("get_config"), defaults_json());
  EXPECT_EQ(app.text("set_config", {{"payload", {{"obs_port", 1}}}}), "error: unknown path");
  // The comma ends the number, so a port such as 1234 would not match.
  EXPECT_NE(app.text("get_config").find("\"obs_port\":1,"), std::string::npos);
}

}  // namespace

namespace {

TEST(ConfigCommands, ConcurrentSetsLeaveFileAndMemoryAgreeing) {
  UserDirs dirs;
  RunningProgram app;
  // The futures are collected first and waited for afterwards, so the calls can overlap. Which
  // port wins is left open; file and memory just have to agree.
  std::vector<std::future<brevalon::shell::HeadlessReply>> replies;
  for (int port = 1; port <= 30; ++port)
    replies.push_back(app.backend().invoke(
        "main", "set_config", brevalon::shell::InvokeBody{nlohmann::json{{"payload", {{"obs_port", port}}}}}));
  for (auto& r : replies) ASSERT_EQ(r.get().json, "null");
  const std::string memory = app.text("get_config");
  // The stored text can equal the reply because the password is empty here; a set password is
  // stored in protected form and the two would differ.
  auto file = nlohmann::json::parse(UserDirs::read(dirs.data_dir() / "config.bin"));
  // Each save ran under the settings lock, so the last one wrote what memory holds.
  EXPECT_EQ(file["desktop_config"].get<std::string>(), memory);
}

}  // namespace
