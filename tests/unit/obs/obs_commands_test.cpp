// The OBS commands where no OBS is involved: fixed start values, argument
// errors, and the answers without a connection.
#include "support/log_capture.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace brevalon {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::ProgramOptions;
using testing::RunningProgram;
using testing::UserDirs;

// A reply is compared as one string: "ok:" or "err:" followed by the JSON or the message, so key
// order and spacing count too.
const char* kInitialStatus = R"(ok:{"connected":false,"host":"localhost","port":4455})";

// Host, port and password in the config all differ from the defaults in the expected reply, so a
// bridge that copied the stored settings into its status at start would fail here.
TEST(ObsCommands, StatusStartsWithFixedValuesNotTheStoredSettings) {
  DesktopConfig config;
  config.obs_host = "obs.lan";
  config.obs_port = 4460;
  config.obs_password = "stored";
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up(config));
  EXPECT_EQ(h.call("get_obs_status").str(), kInitialStatus);
}

// Having no connection is not an error for this command. The second call shows that the first
// leaves nothing behind that would change the answer or silence the log.
TEST(ObsCommands, DisconnectWithoutClientAnswersNullAndStillLogs) {
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up());  // only the OBS bridge logs
  LogCapture logs;
  EXPECT_EQ(h.call("disconnect_obs").str(), "ok:null");
  EXPECT_EQ(h.call("disconnect_obs").str(), "ok:null");
  const auto entries = logs.entries();
  // The count matters as much as the texts: with no entries at all, the loop below would check
  // nothing.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    EXPECT_EQ(e.target, "brevalon_desktop_lib::obs");
    EXPECT_EQ(e.level, log::Level::Info);
    EXPECT_EQ(e.message, "Disconnected from OBS WebSocket");
  }
}

// Unlike disconnecting, the scene commands need a client and answer with an error without one, and
// they log nothing. The scene name "A" is a well-formed argument, so it is the connection check
// that answers.
TEST(ObsCommands, SceneCommandsWithoutClient) {
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up());
  LogCapture logs;
  EXPECT_EQ(h.call("get_obs_scenes").str(), "err:Not connected to OBS");
  EXPECT_EQ(h.call("set_obs_scene", {{"sceneName", "A"}}).str(), "err:Not connected to OBS");
  EXPECT_TRUE(logs.entries().empty());
}

// Arguments are read before the connection is looked at: no client exists here either, yet each
// reply names the argument instead of saying "Not connected to OBS".
TEST(ObsCommands, SetSceneArgumentErrors) {
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up());
  const std::string prefix = "err:invalid args `sceneName` for command `set_obs_scene`: ";
  // Each entry pairs the whole argument object with the detail after the prefix. The key must
  // match exactly, so `scene_name` counts as missing, while a `sceneName` of null is present and
  // fails on its type instead.
  const std::pair<const char*, std::string> cases[] = {
      {R"({})", "command set_obs_scene missing required key sceneName"},
      {R"({"scene_name":"A"})", "command set_obs_scene missing required key sceneName"},
      {R"({"sceneName":5})", "invalid type: integer `5`, expected a string"},
      {R"({"sceneName":null})", "invalid type: null, expected a string"},
      {R"({"sceneName":["A"]})", "invalid type: sequence, expected a string"},
  };
  for (const auto& [args, detail] : cases)
    EXPECT_EQ(h.call("set_obs_scene", json::parse(args)).str(), prefix + detail) << args;

  // A bytes body has no keys to look up, so it gets a message of its own, though behind the same
  // prefix.
  shell::InvokeBody raw;
  raw.value = std::vector<std::uint8_t>{1, 2};
  EXPECT_EQ(h.start_body("set_obs_scene", std::move(raw)).get().str(),
            prefix + "command set_obs_scene expected a value for key sceneName but the IPC call used a bytes payload");
}

// The status is read again after each refusal, because a payload must be read completely before
// any of it is stored. In the row without a port, the host "h" is valid by itself, yet the status
// must still say localhost.
TEST(ObsCommands, ConnectPayloadRefusalsLeaveTheRecordAlone) {
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up());
  const std::string prefix = "err:invalid args `payload` for command `connect_obs`: ";
  // Each entry: the whole argument object, then the reader's detail.
  const std::pair<const char*, std::string> cases[] = {
      {R"({})", "command connect_obs missing required key payload"},
      {R"({"payload":{"host":"h","port":1}})", "missing field `password`"},
      {R"({"payload":{"host":"h","password":""}})", "missing field `port`"},
      {R"({"payload":{"password":"x"}})", "missing field `host`"},
      {R"({"payload":{"host":null,"port":1,"password":""}})", "invalid type: null, expected a string"},
      {R"({"payload":{"host":"h","port":1,"password":null}})", "invalid type: null, expected a string"},
      {R"({"payload":{"host":"h","port":65536,"password":""}})", "invalid value: integer `65536`, expected u16"},
      {R"({"payload":{"host":"h","port":-1,"password":""}})", "invalid value: integer `-1`, expected u16"},
      {R"({"payload":{"host":"h","port":4455.0,"password":""}})",
       "invalid type: floating point `4455.0`, expected u16"},
      {R"({"payload":{"host":"h","port":4.455e3,"password":""}})",
       "invalid type: floating point `4455.0`, expected u16"},
      {R"({"payload":{"host":"h","port":"4455","password":""}})", "invalid type: string \"4455\", expected u16"},
      {R"({"payload":{"host":"h","port":true,"password":""}})", "invalid type: boolean `true`, expected u16"},
      // Keys are examined in ascending byte order, whatever order they came in.
      {R"({"payload":{"port":"x","host":5,"password":1}})", "invalid type: integer `5`, expected a string"},
      {R"({"payload":{"port":"x","password":1,"host":"h"}})", "invalid type: integer `1`, expected a string"},
      {R"({"payload":{"port":"x","password":"","host":"h"}})", "invalid type: string \"x\", expected u16"},
      {R"({"payload":["h",1]})", "invalid length 2, expected struct ObsConnectPayload with 3 elements"},
      {R"({"payload":["h",1,"",""]})", "invalid length 4, expected fewer elements in array"},
      {R"({"payload":["h","1",""]})", "invalid type: string \"1\", expected u16"},
      {R"({"payload":"h:4455"})", "invalid type: string \"h:4455\", expected struct ObsConnectPayload"},
      {R"({"payload":null})", "invalid type: null, expected struct ObsConnectPayload"},
  };
  // The port rows mark the edges of u16: 65536 is one above the highest value and -1 one below the
  // lowest. A number written as a float is refused even when it is whole, so 4.455e3 is reported
  // as `4455.0`. An array payload is read by position as host, port, password, and its length must
  // be exactly three.
  for (const auto& [args, detail] : cases) {
    EXPECT_EQ(h.call("connect_obs", json::parse(args)).str(), prefix + detail) << args;
    // One program serves all the rows, so a value that slipped into the record would also show up
    // in the rows that follow.
    EXPECT_EQ(h.call("get_obs_status").str(), kInitialStatus) << args;
  }
}

// A host that cannot be the host of ws://host:port fails at once, before any
// network use; the record keeps what the call gave it.
TEST(ObsCommands, AcceptedPayloadFormsReachTheConnect) {
  UserDirs dirs;
  RunningProgram h(ProgramOptions::without_start_up());
  // Every row gets this same error whatever is wrong with the host, so the error alone can't show
  // that the payload was read correctly. The status check in the loop does that.
  const std::string refused = "err:Failed to connect to OBS: failed to connect to the obs-websocket plugin";
  // Each entry pairs the value of `payload` alone with the status expected afterwards, without its
  // "ok:". The first two rows take the ends of the port range, 65535 and 0, and the second also
  // uses the array form. The unknown key `extra` is ignored, and the password never appears in the
  // status.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"host":"bad host","port":65535,"password":""})", R"({"connected":false,"host":"bad host","port":65535})"},
      {R"(["bad host",0,"pw"])", R"({"connected":false,"host":"bad host","port":0})"},
      {R"({"host":"bad host","port":4456,"password":"pw","extra":[1]})",
       R"({"connected":false,"host":"bad host","port":4456})"},
      {R"({"host":"","port":4455,"password":""})", R"({"connected":false,"host":"","port":4455})"},
      {R"({"host":"::1","port":4455,"password":""})", R"({"connected":false,"host":"::1","port":4455})"},
      {R"({"host":"obs/path","port":4455,"password":""})", R"({"connected":false,"host":"obs/path","port":4455})"},
      {R"({"host":"user@obs","port":4455,"password":""})", R"({"connected":false,"host":"user@obs","port":4455})"},
      {R"({"host":"obs?x","port":4455,"password":""})", R"({"connected":false,"host":"obs?x","port":4455})"},
      {R"({"host":"[::1","port":4455,"password":""})", R"({"connected":false,"host":"[::1","port":4455})"},
      {R"({"host":"obs:4456","port":4455,"password":""})", R"({"connected":false,"host":"obs:4456","port":4455})"},
  };
  // Here a failed connect does change the record, unlike a refused payload: each row must replace
  // the host and port left by the row before it.
  for (const auto& [payload, status] : cases) {
    EXPECT_EQ(h.call("connect_obs", {{"payload", json::parse(payload)}}).str(), refused) << payload;
    EXPECT_EQ(h.call("get_obs_status").str(), "ok:" + status) << payload;
  }
}

}  // namespace
}  // namespace brevalon

namespace brevalon {
namespace {

// The same refusals in the whole program, start-up tasks and stored settings included.
TEST(ObsCommandsThroughTheBridge, ArgumentErrorsAndFixedStart) {
  testing::UserDirs dirs;
  testing::RunningProgram app;
  EXPECT_EQ(app.call("get_obs_status").str(), R"(ok:{"connected":false,"host":"localhost","port":4455})");
  // Calling with no arguments at all gives the same answer as the empty object in the table above.
  EXPECT_EQ(
      app.call("set_obs_scene").str(),
      "err:invalid args `sceneName` for command `set_obs_scene`: command set_obs_scene missing required key sceneName");
  // Only the port is wrong here. 4455.5 is neither rounded nor cut to 4455; it is refused for
  // being a float.
  EXPECT_EQ(
      app.call("connect_obs", {{"payload", {{"host", "h"}, {"port", 4455.5}, {"password", ""}}}}).str(),
      "err:invalid args `payload` for command `connect_obs`: invalid type: floating point `4455.5`, expected u16");
  EXPECT_EQ(app.call("get_obs_status").str(), R"(ok:{"connected":false,"host":"localhost","port":4455})");
}

}  // namespace
}  // namespace brevalon
