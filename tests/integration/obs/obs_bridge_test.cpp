// The OBS commands end to end: dispatched like the page's calls, against the
// fake obs-websocket server on loopback.
#include "integration/obs/fake_obs_server.hpp"
#include "support/log_capture.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace brevalon {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using obstest::CloseMode;
using obstest::FakeObsOptions;
using obstest::FakeObsServer;
using Reply = shell::HeadlessReply;
using testing::LogCapture;
using testing::RunningProgram;
using testing::UserDirs;
using Records = std::vector<obstest::ConnectionRecord>;

// A short bound on the response that never comes; Identified (and the version
// request) share it and must still arrive in time on a busy machine.
obs::Limits replies_run_out() {
  obs::Limits limits;
  // Only the reply limit is shortened; the other limits keep their defaults.
  limits.reply = 1500ms;
  return limits;
}

// The program without its start-up tasks, so that only the OBS bridge logs.
testing::ProgramOptions commands_only() { return testing::ProgramOptions::without_start_up(); }

// Wraps the connection fields in an outer "payload" object, the argument shape that connect_obs is
// called with here.
json payload(std::uint16_t port, const std::string& password = "", const std::string& host = "127.0.0.1") {
  return {{"payload", {{"host", host}, {"port", port}, {"password", password}}}};
}

// The reply of get_obs_status, keys in declaration order.
std::string status_reply(bool connected, std::uint16_t port, const std::string& host = "127.0.0.1") {
  return std::string("ok:{\"connected\":") + (connected ? "true" : "false") + ",\"host\":\"" + host +
         "\",\"port\":" + std::to_string(port) + "}";
}

// The server notes the end on its own thread, possibly after the command has returned, so this
// waits, up to the default five seconds. The size check comes first because the record may not
// exist yet.
bool connection_ended(const FakeObsServer& server, std::size_t index) {
  return server.wait_until([index](const Records& r) { return r.size() > index && r[index].ended; });
}

// True if no reply came within 100 ms. The future is not consumed, so get() can still be called on
// it later.
bool pending(std::future<Reply>& f) { return f.wait_for(100ms) == std::future_status::timeout; }

// One pass through the commands with authentication on. The server is declared before the program,
// so it is destroyed after it and is still there while the program shuts down.
TEST(ObsBridge, ConnectListSwitchAndStatus) {
  FakeObsOptions options;
  options.password = "s3cret";
  options.scenes = {"A", "B", "C"};
  // The fake answers any scene switch with this code, whatever the name; the client reports it as
  // ResourceNotFound.
  options.set_scene_code = 600;
  FakeObsServer server(options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  LogCapture logs;

  EXPECT_EQ(h.call("connect_obs", payload(server.port(), "s3cret")).str(), "ok:null");
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, server.port()));
  EXPECT_EQ(h.call("get_obs_scenes").str(), R"(ok:["A","B","C"])");
  EXPECT_EQ(h.call("set_obs_scene", {{"sceneName", "Nope"}}).str(),
            "err:Failed to set scene: API error: ResourceNotFound");
  // A failed request leaves the client in place.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, server.port()));

  // Taken after a connect, two status calls, a scene list and a refused switch: the connect alone
  // may log, and just once.
  const auto entries = logs.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].target, "brevalon_desktop_lib::obs");
  EXPECT_EQ(entries[0].level, log::Level::Info);
  EXPECT_EQ(entries[0].message, "Connected to OBS WebSocket at 127.0.0.1:" + std::to_string(server.port()));

  EXPECT_EQ(h.call("disconnect_obs").str(), "ok:null");
  // Disconnecting drops the client but keeps the last host and port in the status.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, server.port()));
  // Waiting for the end comes first, because client_sent_close is set in the same update as ended
  // and means nothing before it.
  EXPECT_TRUE(connection_ended(server, 0));
  EXPECT_FALSE(server.connections()[0].client_sent_close);
}

// The password must not appear in replies or logs, whether the connect fails or succeeds.
TEST(ObsBridge, RefusedPasswordNeverShows) {
  const std::string password = "hunter2-Pa55word";
  FakeObsOptions options;
  options.password = "the real one";
  FakeObsServer server(options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  LogCapture logs;

  // Replies are collected so that the search at the end covers the failed connects as well as the
  // later status.
  std::vector<Reply> replies;
  replies.push_back(h.call("connect_obs", payload(server.port(), password)));
  // An empty password must give the same error as a wrong one.
  replies.push_back(h.call("connect_obs", payload(server.port(), "")));
  for (const auto& r : replies)
    EXPECT_EQ(r.str(), "err:Failed to connect to OBS: failed to execute the handshake with obs-websocket");
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, server.port()));
  EXPECT_TRUE(logs.entries().empty());

  // A successful connect logs host and port only.
  FakeObsServer open;
  // This server asks for no authentication, so the same password goes through the successful path,
  // the one that writes a log line.
  EXPECT_EQ(h.call("connect_obs", payload(open.port(), password)).str(), "ok:null");
  replies.push_back(h.call("get_obs_status"));
  for (const auto& r : replies) EXPECT_EQ(r.str().find(password), std::string::npos) << r.str();
  for (const auto& m : logs.messages()) EXPECT_EQ(m.find(password), std::string::npos) << m;
}

TEST(ObsBridge, FailedConnectKeepsTheHeldClientAndRecordsTheNewTarget) {
  FakeObsOptions options;
  options.scenes = {"Held"};
  FakeObsServer server(options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  // The defaults before any connect: not connected, localhost, port 4455.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, 4455, "localhost"));

  // No client held: connected stays false, host and port are the new ones.
  const std::uint16_t dead = obstest::closed_loopback_port();
  EXPECT_EQ(h.call("connect_obs", payload(dead)).str(),
            "err:Failed to connect to OBS: failed to connect to the obs-websocket plugin");
  // The failed attempt has already replaced the default target.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, dead));

  // A client held: it stays, open and serving.
  ASSERT_EQ(h.call("connect_obs", payload(server.port())).str(), "ok:null");
  // Starts after the successful connect, whose log line would otherwise break the check for an
  // empty log below.
  LogCapture logs;
  EXPECT_EQ(h.call("connect_obs", payload(dead, "second", "localhost")).str(),
            "err:Failed to connect to OBS: failed to connect to the obs-websocket plugin");
  // The status mixes two sources: connected tells whether a client is held, while host and port
  // are those of the last attempt. Here it says true next to a port where nothing listens.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, dead, "localhost"));
  // The scene name shows that requests still go to the old server and not to the recorded target.
  EXPECT_EQ(h.call("get_obs_scenes").str(), R"(ok:["Held"])");
  EXPECT_FALSE(server.connections()[0].ended);
  EXPECT_TRUE(logs.entries().empty());
  // The password of the failed attempt is stored too, not just its host and port.
  EXPECT_EQ(h.state().obs_manager->lock_blocking()->password, "second");
}

// Two servers with different scene names make it visible which client answers after the second
// connect.
TEST(ObsBridge, SuccessfulConnectReplacesTheHeldClient) {
  FakeObsOptions first_options, second_options;
  first_options.scenes = {"First"};
  second_options.scenes = {"Second"};
  FakeObsServer first(first_options), second(second_options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  ASSERT_EQ(h.call("connect_obs", payload(first.port())).str(), "ok:null");
  LogCapture logs;
  ASSERT_EQ(h.call("connect_obs", payload(second.port())).str(), "ok:null");

  EXPECT_TRUE(connection_ended(first, 0));
  // The replaced client ends its connection without starting a close handshake, as on disconnect.
  EXPECT_FALSE(first.connections()[0].client_sent_close);
  // GetVersion is part of connecting; nothing else may reach the first server when its client is
  // replaced.
  EXPECT_EQ(first.connections()[0].request_types(), std::vector<std::string>{"GetVersion"});
  EXPECT_EQ(h.call("get_obs_scenes").str(), R"(ok:["Second"])");
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, second.port()));
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"Connected to OBS WebSocket at 127.0.0.1:" + std::to_string(second.port())});
}

// Holding the GetVersion reply freezes the first connect halfway, which gives the other calls time
// to queue behind it.
TEST(ObsBridge, ConcurrentConnectsRunOneAfterTheOther) {
  FakeObsOptions held;
  held.held = {"GetVersion"};
  FakeObsServer first(held), second;
  UserDirs dirs;
  RunningProgram h(commands_only());

  auto a = h.start("connect_obs", payload(first.port()));
  // Without this wait the second connect could get the lock first, and the checks below would
  // prove nothing.
  ASSERT_TRUE(first.wait_for_request("GetVersion"));
  auto b = h.start("connect_obs", payload(second.port()));
  auto s = h.start("get_obs_status");
  // The second connect waits for the lock: it has not even opened its connection.
  EXPECT_TRUE(pending(b));
  EXPECT_TRUE(pending(s));
  // Being pending could also mean a slow handshake; having no connection at all shows that the
  // second connect has not begun.
  EXPECT_TRUE(second.connections().empty());

  first.release_held();
  EXPECT_EQ(a.get().str(), "ok:null");
  EXPECT_EQ(b.get().str(), "ok:null");
  EXPECT_TRUE(connection_ended(first, 0));
  EXPECT_FALSE(second.connections().at(0).ended);
  const std::string queued_status = s.get().str();
  // The order in which the queued connect and status get the lock is not fixed. Status first
  // reports the first port, connect first reports the second.
  EXPECT_TRUE(queued_status == status_reply(true, first.port()) || queued_status == status_reply(true, second.port()))
      << queued_status;
  // With both connects done, the second one must be the client that is held.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, second.port()));
}

TEST(ObsBridge, StatusWaitsWhileASceneRequestIsOpen) {
  FakeObsOptions options;
  options.held = {"GetSceneList"};
  options.scenes = {"A"};
  FakeObsServer server(options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  ASSERT_EQ(h.call("connect_obs", payload(server.port())).str(), "ok:null");

  auto scenes = h.start("get_obs_scenes");
  // Makes sure that the scene request is under way before the other two calls are started.
  ASSERT_TRUE(server.wait_for_request("GetSceneList"));
  auto queued = h.start("get_obs_status");
  auto disconnect = h.start("disconnect_obs");
  EXPECT_TRUE(pending(queued));
  EXPECT_TRUE(pending(disconnect));

  server.release_held();
  EXPECT_EQ(scenes.get().str(), R"(ok:["A"])");
  // A starts-with test: the queued disconnect may run before the status, so both true and false
  // are acceptable.
  EXPECT_EQ(queued.get().str().rfind("ok:{\"connected\":", 0), 0u);
  EXPECT_EQ(disconnect.get().str(), "ok:null");
}

// An OBS that keeps the socket open but stops answering holds the record
// only for the reply limit.
TEST(ObsBridge, SilentObsDoesNotHoldTheRecordForever) {
  struct Connect {
    const char* name;
    void (*setup)(FakeObsOptions&);
    std::string reply;
  };
  // The two points where a connect can stall: waiting for Identified, which fails as a handshake
  // error, and waiting for the GetVersion reply, which ends as a closed send side.
  const Connect connects[] = {
      {"Identify", [](FakeObsOptions& o) { o.answer_identify = false; },
       "err:Failed to connect to OBS: failed to execute the handshake with obs-websocket"},
      {"GetVersion", [](FakeObsOptions& o) { o.silent = {"GetVersion"}; },
       "err:Failed to connect to OBS: send side is closed"},
  };
  for (const auto& c : connects) {
    SCOPED_TRACE(c.name);
    FakeObsOptions options;
    c.setup(options);
    FakeObsServer server(options);
    UserDirs dirs;
    RunningProgram h(commands_only());
    // Must be set before connect_obs so that the 1500 ms bound already applies to the handshake.
    h.state().obs_manager->lock_blocking()->limits = replies_run_out();
    EXPECT_EQ(h.call("connect_obs", payload(server.port())).str(), c.reply);
    EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, server.port()));
  }

  // The second half goes silent after a successful connect, so the limit is tested on ordinary
  // requests.
  FakeObsOptions options;
  options.silent = {"GetSceneList", "SetCurrentProgramScene"};
  FakeObsServer server(options);
  UserDirs dirs;
  RunningProgram h(commands_only());
  h.state().obs_manager->lock_blocking()->limits = replies_run_out();
  ASSERT_EQ(h.call("connect_obs", payload(server.port())).str(), "ok:null");
  EXPECT_EQ(h.call("get_obs_scenes").str(), "err:Failed to get scenes: send side is closed");
  // Gives the same error as the scene list before it, although this request meets a client whose
  // earlier request has already run out.
  EXPECT_EQ(h.call("set_obs_scene", {{"sceneName", "A"}}).str(), "err:Failed to set scene: send side is closed");
  // Running out of time does not drop the client: the status still says connected.
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, server.port()));
}

TEST(ObsBridge, ObsGoingAwayIsNotNoticedUntilDisconnect) {
  FakeObsOptions options;
  options.close_on = {{"GetSceneList", CloseMode::Frame}};
  // Held by pointer so that the server can be destroyed in mid-test while the program keeps
  // running; the port is saved because later checks need it after that.
  auto server = std::make_unique<FakeObsServer>(options);
  const std::uint16_t port = server->port();
  UserDirs dirs;
  RunningProgram h(commands_only());
  ASSERT_EQ(h.call("connect_obs", payload(port)).str(), "ok:null");

  // OBS closes the connection while the scene request waits.
  EXPECT_EQ(h.call("get_obs_scenes").str(), "err:Failed to get scenes: send side is closed");
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, port));

  // OBS gone altogether: still connected; the requests fail on the request path.
  server.reset();
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(true, port));
  // Which of the two errors comes back is not fixed, so either one passes.
  const std::string request_path[] = {"err:Failed to set scene: send side is closed",
                                      "err:Failed to set scene: failed to send message to the obs-websocket plugin"};
  const std::string r = h.call("set_obs_scene", {{"sceneName", "A"}}).str();
  EXPECT_TRUE(r == request_path[0] || r == request_path[1]) << r;

  // Disconnecting succeeds even with no server left, and only then does the status turn to false.
  EXPECT_EQ(h.call("disconnect_obs").str(), "ok:null");
  EXPECT_EQ(h.call("get_obs_status").str(), status_reply(false, port));
}

}  // namespace
}  // namespace brevalon
