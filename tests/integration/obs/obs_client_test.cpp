// The obs-websocket client against the fake server on loopback.
#include "obs/obs_client.hpp"
#include "integration/obs/fake_obs_server.hpp"
#include "obs/obs_errors.hpp"
#include "obs/obs_protocol.hpp"
#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

namespace brevalon::obs {
namespace {

using namespace std::chrono_literals;
using obstest::CloseMode;
using obstest::ConnectionRecord;
using obstest::FakeObsOptions;
using obstest::FakeObsServer;
using Records = std::vector<ConnectionRecord>;

// co_spawn with use_future needs a result type with an empty state, and the optional supplies one.
// The task is a by-value parameter, so this coroutine's own frame keeps it alive until the
// co_await is done.
template <class T>
rt::Task<std::optional<T>> wrap_optional(rt::Task<T> task) {
  co_return co_await std::move(task);
}

// Runs a task on the runtime and waits for its result (which need not be
// default-constructible); a task that never ends fails the test instead of
// hanging it.
template <class T>
T run_task(rt::Runtime& runtime, rt::Task<T> task) {
  auto future = boost::asio::co_spawn(runtime.executor(), wrap_optional(std::move(task)), boost::asio::use_future);
  // A future made by use_future does not block in its destructor, so the throw leaves at once even
  // though the task has not ended.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("task hangs");
  // get() rethrows whatever the task threw, so the optional holds a value whenever the dereference
  // is reached.
  return std::move(*future.get());
}

// A short bound only on the wait that is meant to run out; the waits before
// it keep their normal bounds, so a busy machine cannot end an earlier step
// first. Identified and every response share one bound: where one of them must
// come before the wait that runs out, the bound leaves room for it.
Limits running_out(std::chrono::milliseconds Limits::*wait, std::chrono::milliseconds after = 300ms) {
  // Starts from the default limits and overwrites the one member the pointer names:
  // running_out(&Limits::connect) gives connect = 300 ms and leaves hello and reply alone.
  Limits limits;
  limits.*wait = after;
  return limits;
}
// For tests that shorten Limits::reply but still need an earlier answer, such as Identified, to
// arrive within that same bound.
constexpr auto kAfterAnAnswer = 1500ms;

// Drives the client's coroutines from the test thread, which blocks in run_task until each has
// finished. The *_outcome helpers flatten a result into one string, so a single comparison checks
// both success and the exact error text, and a mismatch prints what really happened.
class ObsClientTest : public ::testing::Test {
 protected:
  static ConnectConfig config_for(std::uint16_t port, std::string password = "", Limits limits = {}) {
    ConnectConfig c;
    c.host = "127.0.0.1";
    c.port = port;
    c.password = std::move(password);
    c.limits = limits;
    return c;
  }
  Result<std::unique_ptr<ObsClient>> connect(ConnectConfig c) {
    return run_task(runtime_, ObsClient::connect(std::move(c)));
  }
  // The connect's error text, or "connected".
  std::string connect_outcome(ConnectConfig c) {
    auto r = connect(std::move(c));
    return r ? "connected" : r.error();
  }
  // ADD_FAILURE does not stop the test, so a failed connect comes back as null and callers must
  // check with ASSERT_TRUE before they dereference it.
  std::unique_ptr<ObsClient> connected(const FakeObsServer& server, Limits limits = {}) {
    auto r = connect(config_for(server.port(), "", limits));
    if (!r) ADD_FAILURE() << r.error();
    return r ? std::move(r.value()) : nullptr;
  }
  // The JSON dump keeps order and duplicates visible, and the prefix keeps an empty list ("ok:[]")
  // apart from an error.
  std::string scenes_outcome(ObsClient& client) {
    auto r = run_task(runtime_, client.scene_names());
    if (!r) return "err:" + r.error();
    return "ok:" + nlohmann::json(r.value()).dump();
  }
  std::string set_scene_outcome(ObsClient& client, std::string name) {
    Status s = run_task(runtime_, client.set_current_program_scene(std::move(name)));
    return s ? "ok" : "err:" + s.error();
  }
  // The server notices the end of a connection some time after the client's call returns, so this
  // waits instead of looking once. The size check comes first because the record may not exist
  // yet.
  static bool ended(const FakeObsServer& server, std::size_t index) {
    return server.wait_until([index](const Records& r) { return r.size() > index && r[index].ended; });
  }

  // As a fixture member it outlives the clients, which are locals of the test bodies.
  rt::Runtime runtime_{2};
};

TEST_F(ObsClientTest, IdentifiesWithOrWithoutAuthentication) {
  struct Case {
    // nullopt is a server that asks for no authentication; the Identify must then carry no
    // authentication field even if the client has a password.
    std::optional<std::string> server_password;
    std::string client_password;
    bool accepted;
  };
  const Case cases[] = {
      {std::nullopt, "", true},        {std::nullopt, "not used", true}, {"s3cret pass", "s3cret pass", true},
      {"s3cret pass", "wrong", false}, {"s3cret pass", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_password.value_or("<no auth>") + " / " + c.client_password);
    FakeObsOptions options;
    options.password = c.server_password;
    FakeObsServer server(options);
    auto r = connect(config_for(server.port(), c.client_password));
    ASSERT_EQ(r.ok(), c.accepted) << (r ? "" : r.error());
    if (!r) {
      EXPECT_EQ(r.error(), errors::kHandshake);
    }

    const auto records = server.connections();
    // One record also shows that a rejected client did not try again by itself.
    ASSERT_EQ(records.size(), 1u);
    const auto& identify = records[0].received.at(0);
    EXPECT_EQ(identify["op"], 1);
    EXPECT_EQ(identify["d"]["rpcVersion"], 1);
    // Subscribing to no events leaves the client only answers to its own requests to expect.
    EXPECT_EQ(identify["d"]["eventSubscriptions"], 0);
    // Whether to authenticate is the server's choice: the last case has an empty client password
    // and must still send the string computed from "", which the server then rejects.
    if (c.server_password) {
      EXPECT_EQ(identify["d"]["authentication"],
                authentication_string(c.client_password, FakeObsServer::kSalt, FakeObsServer::kChallenge));
    } else {
      EXPECT_FALSE(identify["d"].contains("authentication"));
    }
    if (!c.accepted) {
      // The client reports the same handshake error for several causes, so the reason, a failed
      // authentication, is checked through the close code the server recorded.
      EXPECT_EQ(records[0].server_close_code, 4009);
    }
  }
}

TEST_F(ObsClientTest, HandshakeFailures) {
  struct Case {
    const char* name;
    void (*setup)(FakeObsOptions&);
    // The one limit this case waits out. Shortening it keeps the test fast, while the other steps
    // keep their default bounds.
    std::chrono::milliseconds Limits::*runs_out;
  };
  const Case cases[] = {
      {"no Hello", [](FakeObsOptions& o) { o.hello = obstest::HelloMode::Never; }, &Limits::hello},
      {"an event before Hello", [](FakeObsOptions& o) { o.hello = obstest::HelloMode::EventFirst; }, &Limits::hello},
      {"Identify never answered", [](FakeObsOptions& o) { o.answer_identify = false; }, &Limits::reply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeObsOptions options;
    c.setup(options);
    FakeObsServer server(options);
    EXPECT_EQ(connect_outcome(config_for(server.port(), "", running_out(c.runs_out))), errors::kHandshake);
    // A failed connect must also let go of its socket; without this check a leaked connection
    // would go unnoticed.
    EXPECT_TRUE(ended(server, 0));
  }
}

TEST_F(ObsClientTest, OpeningFailures) {
  // A closed port and a refused upgrade give the same error; only an upgrade that is never
  // answered has the timeout error of its own.
  EXPECT_EQ(connect_outcome(config_for(obstest::closed_loopback_port())), errors::kConnect);

  FakeObsOptions refuse;
  refuse.upgrade = obstest::UpgradeMode::Refuse;
  FakeObsServer refusing(refuse);
  EXPECT_EQ(connect_outcome(config_for(refusing.port())), errors::kConnect);

  FakeObsOptions ignore;
  ignore.upgrade = obstest::UpgradeMode::Ignore;
  FakeObsServer silent(ignore);
  EXPECT_EQ(connect_outcome(config_for(silent.port(), "", running_out(&Limits::connect))), errors::kConnectTimeout);
  EXPECT_TRUE(ended(silent, 0));
}

TEST_F(ObsClientTest, VersionCheck) {
  struct Case {
    const char* obs;
    const char* ws;
    // Kept as JSON so that a case can send the string "1" where a number is expected.
    nlohmann::json rpc;
    std::string outcome;
  };
  // The rows sit around the edges of the ranges. ^5.5 accepts from 5.5.0 up to but not including
  // 6.0.0, so 5.4.2 and 6.0.0 fail on either side. 31.0.0-beta1 is refused although it sorts above
  // 30.2, because a semver range without a pre-release tag does not match pre-releases. "30.2" has
  // only two parts, so it fails as a parse error and not as a mismatch.
  const Case cases[] = {
      {"30.2.0", "5.5.0", 1, "connected"},
      {"31.0.2", "5.6.1", 1, "connected"},
      {"30.1.2", "5.5.0", 1, "obs studio version 30.1.2 doesn't match required >=30.2"},
      {"31.0.0-beta1", "5.5.0", 1, "obs studio version 31.0.0-beta1 doesn't match required >=30.2"},
      {"30.2.0", "5.4.2", 1, "obs-websocket version 5.4.2 doesn't match required ^5.5"},
      {"30.2.0", "6.0.0", 1, "obs-websocket version 6.0.0 doesn't match required ^5.5"},
      {"30.2.0", "5.5.0", 2, "RPC version 1 requested, but server negotiated version 2"},
      {"30.2", "5.5.0", 1, std::string(errors::kDeserialize)},
      {"30.2.0", "5.5.0", "1", std::string(errors::kDeserialize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.obs) + " " + c.ws + " " + c.rpc.dump());
    FakeObsOptions options;
    options.obs_version = c.obs;
    options.ws_version = c.ws;
    options.rpc_version = c.rpc;
    FakeObsServer server(options);
    auto r = connect(config_for(server.port()));
    EXPECT_EQ(r ? "connected" : r.error(), c.outcome);
    // The remaining checks are about dropped connections; an accepted client is still connected
    // here, and ended() would wait in vain.
    if (r) continue;
    // A refused connection is dropped: it ends without a close frame and
    // nothing follows the version request.
    ASSERT_TRUE(ended(server, 0));
    const auto record = server.connections()[0];
    EXPECT_FALSE(record.client_sent_close);
    EXPECT_EQ(record.request_types(), std::vector<std::string>{"GetVersion"});
  }
}

TEST_F(ObsClientTest, VersionRequestWithoutAnswer) {
  FakeObsOptions silent;
  silent.silent = {"GetVersion"};
  FakeObsServer quiet(silent);
  // The reply limit covers Identified as well as the version answer. With 300 ms a slow machine
  // could miss Identified and end in kHandshake instead of the error expected here.
  EXPECT_EQ(connect_outcome(config_for(quiet.port(), "", running_out(&Limits::reply, kAfterAnAnswer))),
            errors::kReceiveClosed);
  EXPECT_TRUE(ended(quiet, 0));

  FakeObsOptions closing;
  closing.close_on = {{"GetVersion", CloseMode::Frame}};
  FakeObsServer exiting(closing);
  // No shortened limit is needed, since the close frame itself ends the wait.
  EXPECT_EQ(connect_outcome(config_for(exiting.port())), errors::kReceiveClosed);
}

TEST_F(ObsClientTest, SceneListKeepsOrderAndDuplicates) {
  // The empty list must come back as "ok:[]", a success and not an error.
  for (const std::vector<std::string>& scenes :
       {std::vector<std::string>{"B", "A", "C", "A"}, std::vector<std::string>{}}) {
    FakeObsOptions options;
    options.scenes = scenes;
    FakeObsServer server(options);
    auto client = connected(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(scenes_outcome(*client), "ok:" + nlohmann::json(scenes).dump());
  }
}

TEST_F(ObsClientTest, SetSceneSendsTheNameAsGivenAndReportsFailureStatus) {
  FakeObsServer server;
  auto client = connected(server);
  ASSERT_TRUE(client);
  // Padding and the empty name must reach the server untouched; the client neither trims nor
  // rejects them.
  for (const char* name : {"Scene 2", "  padded ", ""}) EXPECT_EQ(set_scene_outcome(*client, name), "ok") << name;
  std::vector<std::string> sent;
  const auto records = server.connections();
  for (const auto& m : records[0].received)
    if (m["op"] == 6 && m["d"]["requestType"] == "SetCurrentProgramScene")
      sent.push_back(m["d"]["requestData"]["sceneName"]);
  EXPECT_EQ(sent, (std::vector<std::string>{"Scene 2", "  padded ", ""}));

  for (const auto& [code, text] :
       {std::pair{600, "err:API error: ResourceNotFound"}, std::pair{207, "err:API error: NotReady"}}) {
    FakeObsOptions options;
    options.set_scene_code = code;
    FakeObsServer refusing(options);
    auto c = connected(refusing);
    ASSERT_TRUE(c);
    EXPECT_EQ(set_scene_outcome(*c, "Nope"), text);
    // The connection goes on serving.
    EXPECT_EQ(scenes_outcome(*c), R"(ok:["Scene"])");
  }
}

TEST_F(ObsClientTest, PeerClosingMidRequest) {
  // A clean close and a cut connection must look the same to the caller.
  for (CloseMode mode : {CloseMode::Frame, CloseMode::Abrupt}) {
    SCOPED_TRACE(mode == CloseMode::Frame ? "close frame" : "abrupt");
    FakeObsOptions options;
    options.close_on = {{"GetSceneList", mode}};
    FakeObsServer server(options);
    auto client = connected(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(scenes_outcome(*client), "err:send side is closed");
    // The server closes only on GetSceneList, so this second failure comes from the connection
    // having ended already, not from another close.
    EXPECT_EQ(set_scene_outcome(*client, "A"), "err:send side is closed");
  }
}

TEST_F(ObsClientTest, SilentRequestIsGivenUpAfterTheReplyLimit) {
  FakeObsOptions options;
  options.silent = {"GetSceneList"};
  FakeObsServer server(options);
  // Identified and the GetVersion answer must also arrive within this bound before the scene
  // request can run it out.
  auto client = connected(server, running_out(&Limits::reply, kAfterAnAnswer));
  ASSERT_TRUE(client);
  // The text is the same as for a closed connection, so a caller cannot tell from it whether the
  // connection is still usable.
  EXPECT_EQ(scenes_outcome(*client), "err:send side is closed");
  // Only that request was given up; the connection still answers.
  EXPECT_EQ(set_scene_outcome(*client, "A"), "ok");
}

TEST_F(ObsClientTest, DroppingTheClientEndsTheConnectionWithoutSendingAnything) {
  FakeObsServer server;
  auto client = connected(server);
  ASSERT_TRUE(client);
  client.reset();
  ASSERT_TRUE(ended(server, 0));
  const auto record = server.connections()[0];
  EXPECT_FALSE(record.client_sent_close);
  // Anything the client sent while being destroyed would show up as a third message.
  ASSERT_EQ(record.received.size(), 2u);  // Identify and GetVersion
  EXPECT_EQ(record.request_types(), std::vector<std::string>{"GetVersion"});
}

}  // namespace
}  // namespace brevalon::obs
