/*
 * Follows a page's call across the bridge: the lookup of the command by name, the refusal of
 * callers without the right origin or secret, the reading of arguments and the running of the
 * command. The argument tests build an Invocation by hand and need no program; the others run the
 * whole program on the headless backend. Those declare UserDirs before RunningProgram, so the
 * program quits and does its exit save while the private folders still exist and the environment
 * still points at them.
 */
#include "commands/audio/audio_commands.hpp"
#include "commands/config/desktop_config.hpp"
#include "lib/app_state.hpp"
#include "lib/command_args.hpp"
#include "lib/commands.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;

// Compares the whole list at once, so an added, removed, renamed or moved command fails here and
// this list has to change with the table.
TEST(CommandTable, HoldsTheSeventeenCommandsInGroupOrder) {
  std::vector<std::string> names;
  for (const auto& e : brevalon::command_table()) names.emplace_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"get_config", "set_config", "get_token", "store_token", "clear_token",
                                             "load_audio_session", "store_audio_session", "load_player_settings",
                                             "store_player_settings", "get_server_status", "start_server",
                                             "stop_server", "get_obs_status", "connect_obs", "disconnect_obs",
                                             "get_obs_scenes", "set_obs_scene"}));
}

TEST(CommandBridge, OnlyExactNamesAreCommands) {
  UserDirs dirs;
  RunningProgram app;
  // Near misses of real names: other case, a space at either end, a cut or extended name, a
  // prefix, nothing at all, and get_obs_scenes without its last letter. The refusal repeats the
  // name unchanged, so the empty one gives two spaces between "Command" and "not".
  for (const char* name : {"Get_config", "GET_CONFIG", "get_config ", " get_config", "get_conf", "get_config_x",
                           "plugin_get_config", "", "get_obs_scene"}) {
    auto r = app.call(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, std::string("Command ") + name + " not found");
  }
  for (const auto& e : brevalon::command_table()) {
    // Only the "not found" answer counts as a failure. A command may still refuse its arguments,
    // as store_token does for a null token, because that shows the lookup reached it.
    auto r = app.call(std::string(e.name), {{"payload", nullptr}, {"token", nullptr}, {"sceneName", nullptr}});
    EXPECT_NE(r.error, "Command " + std::string(e.name) + " not found") << e.name;
  }
}

TEST(CommandBridge, CallsFromAnotherOriginOrWithoutTheSecretAreRefused) {
  UserDirs dirs;
  RunningProgram app;
  // get_config takes no arguments and succeeds for an ordinary call, so a refusal here can only
  // come from the flag that was changed.
  auto foreign = app.backend().invoke("main", "get_config", {}, /*app_origin=*/false).get();
  EXPECT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.error, "Command get_config not allowed by ACL");
  auto no_secret = app.backend().invoke("main", "get_config", {}, true, /*valid_secret=*/false).get();
  EXPECT_FALSE(no_secret.ok);
  EXPECT_NE(no_secret.error.find("not allowed"), std::string::npos);
}

// The argument texts every command shares.
TEST(CommandArgs, BridgeTexts) {
  brevalon::shell::Invocation inv;
  inv.command = "set_config";
  // The token key is present but null and payload is absent, which keeps the two refusals apart:
  // an absent key is "missing", a null one is a value of the wrong type.
  inv.body.value = nlohmann::json{{"token", nullptr}, {"state", 1}};
  // args reads inv at each call instead of keeping a copy. The command and body assigned later
  // therefore show up in the next answer, and inv must outlive args.
  brevalon::CommandArgs args(inv);
  auto missing = args.value("payload");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `payload` for command `set_config`: command set_config missing required key payload");
  inv.command = "store_token";
  auto mistyped = args.string("token");
  ASSERT_FALSE(mistyped.ok());
  EXPECT_EQ(mistyped.error(), "invalid args `token` for command `store_token`: invalid type: null, expected a string");

  // A bytes body has no keys to look up, so the answer names the kind of body instead of calling
  // the key missing.
  inv.body.value = std::vector<std::uint8_t>{1, 2, 3};
  auto raw = args.string("token");
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(raw.error(),
            "invalid args `token` for command `store_token`: command store_token expected a value for key token but "
            "the IPC call used a bytes payload");
  // A non-object argument value has no keys.
  inv.body.value = nlohmann::json::array({1});
  EXPECT_EQ(args.value("payload").error(),
            "invalid args `payload` for command `store_token`: command store_token missing required key payload");
}

// The record argument every storing command reads ("payload"), with the
// texts those commands answer.
TEST(CommandArgs, RecordTexts) {
  brevalon::shell::Invocation inv;
  inv.command = "store_player_settings";
  brevalon::CommandArgs args(inv);
  const std::string e = "invalid args `payload` for command `store_player_settings`: ";
  // These texts carry no line and column, unlike those for stored settings, because the value is
  // already parsed. In the braces, two booleans make a JSON array, while pairs that begin with a
  // string make an object. The last row also lacks restore_queue_on_startup, but the wrong type is
  // met first and is the one reported.
  const std::pair<nlohmann::json, std::string> refusals[] = {
      {nlohmann::json::object(), e + "command store_player_settings missing required key payload"},
      {{{"payload", 1}}, e + "invalid type: integer `1`, expected struct PlayerSettingsPayload"},
      {{{"payload", nullptr}}, e + "invalid type: null, expected struct PlayerSettingsPayload"},
      {{{"payload", nlohmann::json::object()}}, e + "missing field `resume_playback_on_startup`"},
      {{{"payload", {true, false}}}, e + "invalid length 2, expected struct PlayerSettingsPayload with 3 elements"},
      {{{"payload", {{"resume_playback_on_startup", true}, {"auto_play_on_resume", "yes"}}}},
       e + "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [arguments, error] : refusals) {
    inv.body.value = arguments;
    auto r = args.record("payload", brevalon::player_settings_spec());
    ASSERT_FALSE(r.ok()) << arguments.dump();
    EXPECT_EQ(r.error(), error) << arguments.dump();
  }
  inv.body.value = std::vector<std::uint8_t>{1};
  EXPECT_EQ(args.record("payload", brevalon::player_settings_spec()).error(),
            e + "command store_player_settings expected a value for key payload but the IPC call used a bytes payload");

  // Read as an object or as an array in field order; another record's spec gives its own texts.
  inv.body.value = nlohmann::json{
      {"payload",
       {{"resume_playback_on_startup", true}, {"auto_play_on_resume", false}, {"restore_queue_on_startup", true}}}};
  auto read = args.record("payload", brevalon::player_settings_spec());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(read->resume_playback_on_startup && !read->auto_play_on_resume && read->restore_queue_on_startup);
  // Each value is the opposite of the one in the object form above, so a field left over from the
  // earlier read or taken from the wrong position would show.
  inv.body.value = nlohmann::json{{"payload", {false, true, false}}};
  read = args.record("payload", brevalon::player_settings_spec());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(!read->resume_playback_on_startup && read->auto_play_on_resume && !read->restore_queue_on_startup);
  // The command's name in the text comes from inv and the rules from the spec passed in. The other
  // settings are absent here, yet the range of obs_port is what gets reported.
  inv.command = "set_config";
  inv.body.value = nlohmann::json{{"payload", {{"obs_port", -1}}}};
  EXPECT_EQ(args.record("payload", brevalon::config_payload_spec()).error(),
            "invalid args `payload` for command `set_config`: invalid value: integer `-1`, expected u16");
}

}  // namespace

namespace {

TEST(CommandBridge, StateAndAppHandleFromThePageAreIgnored) {
  UserDirs dirs;
  RunningProgram app;
  auto plain = app.call("get_config");
  // The added keys use names the page might try to pass as the program's own objects. The reply
  // must equal the plain one to the letter, which works because nothing changes the settings
  // between the two calls.
  auto with_keys = app.call("get_config", {{"state", 5}, {"appHandle", "x"}, {"extra", true}});
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(with_keys.json, plain.json);
  auto status = app.call("get_obs_status", {{"state", nullptr}});
  EXPECT_TRUE(status.ok) << status.error;
}

TEST(CommandBridge, CallsRunAsTheirOwnTasksAndAnswerOutOfOrder) {
  UserDirs dirs;
  RunningProgram app;
  auto state = app.app().try_state<brevalon::AppState>();
  ASSERT_TRUE(state);
  // While the settings are locked, set_config waits; a command that does not
  // need that lock answers first.
  auto held = state->shared_config->lock_blocking();
  brevalon::shell::InvokeBody payload;
  payload.value = nlohmann::json{{"payload", {{"minimize_to_tray", false}}}};
  // Uses invoke and not call, since call would block for the reply that can't come while this test
  // holds the lock.
  auto set = app.backend().invoke("main", "set_config", std::move(payload));
  auto status = app.backend().invoke("main", "get_obs_status", {});
  ASSERT_EQ(status.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Checked after the status reply has arrived, so the later call has provably overtaken this one.
  // The short wait has to run out, because the lock is still held.
  EXPECT_EQ(set.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  held.unlock();
  // Waiting with a limit before get turns a call that never finishes into a failure instead of a
  // hang.
  ASSERT_EQ(set.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(set.get().ok);

  // Many calls at once: each gets its own answer.
  std::vector<std::future<brevalon::shell::HeadlessReply>> replies;
  for (int i = 0; i < 200; ++i)
    replies.push_back(app.backend().invoke("main", i % 2 ? "get_config" : "get_obs_status", {}));
  for (int i = 0; i < 200; ++i) {
    auto r = replies[i].get();
    ASSERT_TRUE(r.ok) << r.error;
    // Replies are read in the order the calls were started, whatever order they finished in. Call
    // 0 must hold "connected" and call 1 "api_url", so an answer delivered to the wrong call lacks
    // its key.
    EXPECT_EQ(nlohmann::json::parse(r.json).contains(i % 2 ? "api_url" : "connected"), true);
  }
}

}  // namespace

namespace {

// The first argument that cannot be read ends the call before the command's
// body runs: no lock, no store file, no connection.
TEST(CommandBridge, FirstBadArgumentWinsAndNothingRuns) {
  UserDirs dirs;
  RunningProgram app;
  struct Case {
    const char* command;
    const char* key;
  } cases[] = {{"set_config", "payload"},          {"store_token", "token"},
               {"store_audio_session", "payload"}, {"store_player_settings", "payload"},
               {"connect_obs", "payload"},         {"set_obs_scene", "sceneName"}};
  for (const auto& c : cases) {
    const std::string cmd = c.command, key = c.key;
    // Only an unrelated key is sent, so the required one is absent. The bytes body further down
    // reaches the other refusal for the same key.
    auto missing = app.call(cmd, {{"state", 1}});
    EXPECT_EQ(missing.error,
              "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key);
    auto raw = app.backend().invoke("main", cmd, brevalon::shell::InvokeBody{std::vector<std::uint8_t>{1}}).get();
    EXPECT_EQ(raw.error, "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd +
                             " expected a value for key " + key + " but the IPC call used a bytes payload");
  }
  // UserDirs creates only the home and tmp folders, so this one exists only if the program made
  // it.
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir())) << "an argument error wrote a store file";
  auto obs = app.call("get_obs_status");
  // The default host and port with no connection show that the refused connect_obs calls left the
  // state alone.
  EXPECT_EQ(obs.json, R"({"connected":false,"host":"localhost","port":4455})");
}

}  // namespace
