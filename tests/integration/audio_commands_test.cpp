// The audio session and player settings commands of the running program.
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;

// Replies are compared with this text character by character, so field order and the form of
// numbers (1.0, not 1) matter. The queue_index of 7 lies outside the two-element queue and is
// stored all the same.
const char* kSession =
    R"({"playing_id":"a1","audio_current_time":12.5,"queue":["a1","b2"],"queue_index":7,"volume":1.0,"is_muted":false,"is_playing_state":true,"repeat_mode":"all","shuffle":false,"timestamp":1700000000000})";
const char* kSettings =
    R"({"resume_playback_on_startup":true,"auto_play_on_resume":false,"restore_queue_on_startup":true})";

// A discarded value removes the key, while null is stored as a real null. The cases need both,
// since a missing field and a null one can give different errors.
nlohmann::json session_with(const std::string& key, const nlohmann::json& value) {
  auto s = nlohmann::json::parse(kSession);
  if (value.is_discarded())
    s.erase(key);
  else
    s[key] = value;
  return s;
}
// NOLINTNEXTLINE(bugprone-throwing-static-initialization): a discarded value allocates nothing
const nlohmann::json kDrop = nlohmann::json(nlohmann::json::value_t::discarded);

// The file is absent while the program runs and holds an empty object once it has ended, so the
// two checks must stay on either side of the inner scope. The unknown appHandle argument is
// ignored.
TEST(AudioCommands, FirstRunLoadsNullAndLeavesAnEmptyFile) {
  UserDirs dirs;
  {
    RunningProgram app;
    EXPECT_EQ(app.text("load_audio_session"), "null");
    EXPECT_EQ(app.text("load_player_settings", {{"appHandle", 5}}), "null");
    EXPECT_FALSE(std::filesystem::exists(dirs.data_dir() / "audio.dat"));
  }
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "audio.dat"), "{}");
}

// nlohmann::json sorts object keys, so the payload goes out in alphabetical order; getting
// kSession back shows that the program writes the fields in its own order.
TEST(AudioCommands, StoreThenLoadRepliesTheStoredText) {
  UserDirs dirs;
  RunningProgram app;
  ASSERT_EQ(app.text("store_audio_session", {{"payload", nlohmann::json::parse(kSession)}}), "null");
  EXPECT_EQ(app.text("load_audio_session"), kSession);
  ASSERT_EQ(app.text("store_player_settings", {{"payload", nlohmann::json::parse(kSettings)}}), "null");
  EXPECT_EQ(app.text("load_player_settings"), kSettings);
  // Each value in the file is a string that itself holds JSON text, not a nested object. The file
  // is read while the program still runs, so a store has to save at once.
  auto file = nlohmann::json::parse(UserDirs::read(dirs.data_dir() / "audio.dat"));
  EXPECT_EQ(file["audio_session"], kSession) << "the reply equals the stored string";
  EXPECT_EQ(file["player_settings"], kSettings) << "one key's save keeps the other";

  struct Case {
    nlohmann::json payload;
    std::string loaded;  // load_audio_session afterwards
  };
  // Replaces the first match only, and the searched text must occur in kSession or replace()
  // throws. That is why the playing_id cases search for "a1" together with the start of the next
  // key: "a1" alone is found in the queue too.
  auto expect_text = [&](const std::string& from, const std::string& to) {
    std::string s = kSession;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // A missing playing_id becomes null, an integer volume of 1 comes back as 1.0, and unknown keys
  // are dropped. The timestamp 18446744073709551615 is the largest 64-bit unsigned value. The last
  // case passes the fields as an array, matched by position.
  const std::vector<Case> cases = {
      {session_with("playing_id", kDrop), expect_text(R"("a1","audio)", R"(null,"audio)")},
      {session_with("playing_id", nullptr), expect_text(R"("a1","audio)", R"(null,"audio)")},
      {session_with("volume", 1), kSession},
      {session_with("volume", 0.1), expect_text("\"volume\":1.0", "\"volume\":0.1")},
      {session_with("audio_current_time", 1e300), expect_text("12.5", "1e300")},
      {session_with("queue", nlohmann::json::array()), expect_text(R"(["a1","b2"])", "[]")},
      {session_with("timestamp", 18446744073709551615u), expect_text("1700000000000", "18446744073709551615")},
      {session_with("extraKey", {{"x", 1}}), kSession},
      {nlohmann::json::array({"a1", 12.5, {"a1", "b2"}, 7, 1, false, true, "all", false, 1700000000000u}), kSession},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(app.text("store_audio_session", {{"payload", c.payload}}), "null") << c.payload.dump();
    EXPECT_EQ(app.text("load_audio_session"), c.loaded) << c.payload.dump();
  }
  ASSERT_EQ(app.text("store_player_settings", {{"payload", {true, true, false}}}), "null");
  EXPECT_EQ(app.text("load_player_settings"),
            R"({"resume_playback_on_startup":true,"auto_play_on_resume":true,"restore_queue_on_startup":false})");
}

// An empty object is blamed on audio_current_time because playing_id, the field before it, may be
// missing. Camel-case names count as unknown keys and so give the same error. An integer is
// accepted for a float field, but 2.0 is refused for an integer one. Arrays one element short and
// one too long have different messages.
TEST(AudioCommands, PayloadRefusals) {
  UserDirs dirs;
  RunningProgram app;
  const std::string e = "error: invalid args `payload` for command `store_audio_session`: ";
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::object(), e + "missing field `audio_current_time`"},
      {{{"playingId", "a"}, {"audioCurrentTime", 1}, {"queueIndex", 0}}, e + "missing field `audio_current_time`"},
      {session_with("volume", kDrop), e + "missing field `volume`"},
      {session_with("queue_index", -1), e + "invalid value: integer `-1`, expected usize"},
      {session_with("timestamp", -1), e + "invalid value: integer `-1`, expected u64"},
      {session_with("queue_index", 2.0), e + "invalid type: floating point `2.0`, expected usize"},
      {session_with("timestamp", 1.5e20), e + "invalid type: floating point `1.5e20`, expected u64"},
      {session_with("audio_current_time", nullptr), e + "invalid type: null, expected f64"},
      {session_with("volume", "1"), e + "invalid type: string \"1\", expected f64"},
      {session_with("queue", {"a", 5}), e + "invalid type: integer `5`, expected a string"},
      {session_with("queue", "a"), e + "invalid type: string \"a\", expected a sequence"},
      {session_with("repeat_mode", nullptr), e + "invalid type: null, expected a string"},
      {session_with("is_muted", 0), e + "invalid type: integer `0`, expected a boolean"},
      {session_with("playing_id", false), e + "invalid type: boolean `false`, expected a string"},
      {nlohmann::json::array({nullptr, 1, nlohmann::json::array(), 0, 1, false, true, "off", false}),
       e + "invalid length 9, expected struct AudioSessionPayload with 10 elements"},
      {nlohmann::json::array({nullptr, 1, nlohmann::json::array(), 0, 1, false, true, "off", false, 1, 2}),
       e + "invalid length 11, expected fewer elements in array"},
      {"x", e + "invalid type: string \"x\", expected struct AudioSessionPayload"},
      {nullptr, e + "invalid type: null, expected struct AudioSessionPayload"},
  };
  for (const auto& [payload, error] : cases)
    EXPECT_EQ(app.text("store_audio_session", {{"payload", payload}}), error) << payload.dump();
  const std::string p = "error: invalid args `payload` for command `store_player_settings`: ";
  EXPECT_EQ(app.text("store_player_settings", {{"payload", nlohmann::json::object()}}),
            p + "missing field `resume_playback_on_startup`");
  EXPECT_EQ(app.text("store_player_settings", {{"payload", {true, false}}}),
            p + "invalid length 2, expected struct PlayerSettingsPayload with 3 elements");
  EXPECT_EQ(app.text("store_player_settings", {{"payload", 1}}),
            p + "invalid type: integer `1`, expected struct PlayerSettingsPayload");
  EXPECT_EQ(app.text("store_player_settings"), p + "command store_player_settings missing required key payload");
  // This has to be checked while the program runs, because ending it creates the file even when
  // nothing was stored.
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir() / "audio.dat")) << "refusals store nothing";
}

// The stored text is parsed again on each load, and the expected columns count its characters from
// 1. kSession is 197 characters long, so in the " x" case the space is column 198 and the x is
// column 199. In the 11-element array the surplus 2 stands at column 41. Whitespace after the
// value is accepted and not returned.
TEST(AudioCommands, StoredValuesThatDoNotRead) {
  const std::string complete = kSession;
  const std::string no_volume =
      R"({"playing_id":null,"audio_current_time":1,"queue":[],"queue_index":0,"is_muted":false,"is_playing_state":true,"repeat_mode":"off","shuffle":false,"timestamp":1})";
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::parse(kSession), "error: invalid type: map, expected a string"},
      {5, "error: invalid type: integer `5`, expected a string"},
      {nullptr, "error: invalid type: null, expected a string"},
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {no_volume, "error: missing field `volume` at line 1 column 160"},
      {complete + " \n\t\r", complete},
      {complete + " x", "error: trailing characters at line 1 column 199"},
      {"[null,1,[],0,1,false,true,\"off\",false,1,2]", "error: trailing characters at line 1 column 41"},
      {"[null,1,[],0,1,false,true,\"off\",false,1,]", "error: trailing comma at line 1 column 41"},
      {"{\n\"queue_index\": -3}", "error: invalid value: integer `-3`, expected usize at line 2 column 17"},
  };
  for (const auto& [stored, reply] : cases) {
    // Each case gets its own folders and program, and the file is in place before the program
    // starts.
    UserDirs dirs;
    UserDirs::write(dirs.data_dir() / "audio.dat", nlohmann::json{{"audio_session", stored}}.dump(2));
    RunningProgram app;
    EXPECT_EQ(app.text("load_audio_session"), reply) << stored.dump();
    // A load changes nothing, so it fails the same way again.
    EXPECT_EQ(app.text("load_audio_session"), reply);
  }
}

// The data folder is placed below a regular file, so it cannot be created and the save fails with
// ENOTDIR, which is 20 on Linux. The variable must be set before the program starts. The load then
// answers with the value the failed store left in memory.
TEST(AudioCommands, FailedSaveKeepsTheValueForThisRun) {
  UserDirs dirs;
  UserDirs::write(dirs.root() / "blocker", "x");
  dirs.env().set("XDG_DATA_HOME", (dirs.root() / "blocker" / "data").string());
  RunningProgram app;
  EXPECT_EQ(app.text("store_player_settings", {{"payload", nlohmann::json::parse(kSettings)}}),
            "error: Not a directory (os error 20)");
  EXPECT_EQ(app.text("load_player_settings"), kSettings);
}

}  // namespace
