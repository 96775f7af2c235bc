// Start, stop and status of the local server through the page's commands, the
// graceful shutdown, and the loopback-only listener.
#include "integration/server/server_test_support.hpp"
#include "server/local_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace brevalon::server_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A listening socket on 127.0.0.1 held by "another program".
class PortHolder {
 public:
  // Port 0 lets the system choose, and the real number is then read back from the socket. If
  // listening fails, fd_ stays negative and port_ 0, so tests should check held() first.
  explicit PortHolder(std::uint16_t port = 0) : fd_(listen_loopback(port, 4)) {
    if (fd_ >= 0) port_ = local_port(fd_);
  }
  ~PortHolder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second release harmless: after an explicit release() the destructor must not close a
    // descriptor number that may have been reused.
    fd_ = -1;
  }
  bool held() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Probes with a real connect, so a listener that is still open sees a connection that opens and
// closes at once. Every connect error counts as refused.
bool connect_refused(const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  ::close(fd);
  return refused;
}

// The server is reached through free functions that take no server object, so what one test leaves
// running would be seen by the next. Each test calls make_app itself because the configured port
// differs, and TearDown stops the server.
class ServerLifecycle : public ::testing::Test {
 protected:
  void make_app(std::uint16_t configured_port) {
    DesktopConfig config = default_desktop_config();
    config.local_server_port = configured_port;
    app_ = std::make_unique<RunningProgram>(ProgramOptions::without_start_up(config));
  }
  void TearDown() override {
    if (app_) {
      // Must come before app_.reset(), since the stop runs on the runtime that the app owns. The
      // null check covers a test that ended before make_app.
      app_->app().runtime().block_on(server::stop_local_server());
      app_.reset();
    }
  }
  std::string call(const std::string& command) { return app_->text(command); }
  void set_configured_port(std::uint16_t port) {
    // Changes the live setting under its lock, as a user would between two commands; the app is
    // not rebuilt.
    app_->state().shared_config->lock_blocking()->local_server_port = port;
  }

  // Declared before app_, so the directories are set up before the program starts and go away
  // after it.
  UserDirs dirs_;
  std::unique_ptr<RunningProgram> app_;
};

TEST_F(ServerLifecycle, StartStopAndStatusByCommand) {
  LogCapture logs(kServerLog);
  make_app(0);
  // The app is configured with port 0, yet the status says 8990: until a start succeeds the record
  // holds its initial value, not the setting.
  EXPECT_EQ(call("get_server_status"), R"({"running":false,"port":8990})");
  EXPECT_EQ(call("stop_server"), R"({"running":false,"port":8990})");

  // Port 0: the system picks one, the record says 0.
  EXPECT_EQ(call("start_server"), R"({"running":true,"port":0})");
  EXPECT_TRUE(logs.wait_for("INFO Local server starting on 127.0.0.1:0"));
  // The replies only repeat the requested 0, so the port that was really bound has to be asked for
  // separately.
  const std::uint16_t port = server::last_bound_port();
  EXPECT_EQ(call("get_server_status"), R"({"running":true,"port":0})");
  const std::string trigger = R"({"command":"alert:trigger"})";
  EXPECT_EQ(curl_request("POST", base_url(port) + "/command", {"Content-Type: application/json"}, &trigger).status,
            200);

  // Running: a start binds nothing, whatever the setting says now.
  set_configured_port(1);
  EXPECT_EQ(call("start_server"), R"({"running":true,"port":0})");
  EXPECT_EQ(server::last_bound_port(), port);

  EXPECT_EQ(call("stop_server"), R"({"running":false,"port":0})");
  EXPECT_TRUE(logs.wait_for("INFO Local server graceful shutdown triggered"));
  EXPECT_TRUE(logs.wait_for("INFO Local server stopped gracefully"));
  // stop_server answers before the listener is gone, hence the polling. Status 0 means that no
  // HTTP answer came at all.
  EXPECT_TRUE(eventually([&] { return curl_request("GET", base_url(port) + "/health").status == 0; }));
  // After a stop the record keeps the port of the last start, here 0, and does not return to 8990.
  EXPECT_EQ(call("stop_server"), R"({"running":false,"port":0})");

  // A new start has a fresh ServerState.
  set_configured_port(0);
  EXPECT_EQ(call("start_server"), R"({"running":true,"port":0})");
  // The alert triggered on the first server must not be counted here.
  EXPECT_EQ(curl_request("GET", base_url(server::last_bound_port()) + "/state").body,
            R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
  EXPECT_THAT(logs.events(), ::testing::Not(::testing::Contains(StartsWith("ERROR"))));
}

TEST_F(ServerLifecycle, ConcurrentStartsStartOneServer) {
  LogCapture logs(kServerLog);
  make_app(0);
  auto a = app_->backend().invoke("main", "start_server", shell::InvokeBody{});
  // Issued before the first result is awaited, so the two starts can overlap.
  auto b = app_->backend().invoke("main", "start_server", shell::InvokeBody{});
  EXPECT_EQ(a.get().json, R"({"running":true,"port":0})");
  EXPECT_EQ(b.get().json, R"({"running":true,"port":0})");
  // A second start line cannot be waited for if it should never come, so it gets 100 ms to appear
  // before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int starts = 0;
  for (const auto& e : logs.events()) starts += e.starts_with("INFO Local server starting on");
  EXPECT_EQ(starts, 1);
}

TEST_F(ServerLifecycle, StartFailsWhileAnotherProgramHoldsThePort) {
  PortHolder other;
  ASSERT_TRUE(other.held());
  make_app(other.port());
  EXPECT_EQ(call("start_server"), "error: Address already in use (os error 98)");
  // The failed start has not written its port into the record, which still shows the initial 8990.
  EXPECT_EQ(call("get_server_status"), R"({"running":false,"port":8990})");
}

TEST_F(ServerLifecycle, FailedStartLeavesTheRunningServersTokenInTheSlot) {
  make_app(0);
  const shell::AppHandle app = app_->app();
  // Calls the start function directly: the start_server command binds nothing while a server runs,
  // so it could not produce a failed second start.
  ASSERT_TRUE(app.runtime().block_on(server::start_local_server(app, 0)).ok());
  const std::uint16_t running = server::last_bound_port();
  PortHolder other;
  Status failed = app.runtime().block_on(server::start_local_server(app, other.port()));
  EXPECT_EQ(failed.error(), "Address already in use (os error 98)");
  // The stop still reaches the first server.
  app.runtime().block_on(server::stop_local_server());
  // Had the failed start replaced the stored token, the stop would have missed the running server
  // and this port would go on accepting.
  EXPECT_TRUE(eventually([&] { return connect_refused("127.0.0.1", running); }));
}

TEST_F(ServerLifecycle, QuickStopThenStartOnTheSamePort) {
  PortHolder probe;  // an ephemeral port that is free once released
  const std::uint16_t port = probe.port();
  probe.release();
  make_app(port);
  ASSERT_EQ(call("start_server"), R"({"running":true,"port":)" + std::to_string(port) + "}");
  // Whether the old listener is gone by the next start is a race, so ten rounds give both outcomes
  // a chance.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const int idle = connect_loopback(port);
    ASSERT_GE(idle, 0);
    // The request makes this a used connection that stays open on the client side across the stop,
    // so the next start must bind a port that still has a connection on it.
    send_all(idle, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(call("stop_server"), R"({"running":false,"port":)" + std::to_string(port) + "}");
    // At once: the old listener may still be open; if so, a later start binds.
    std::string reply = call("start_server");
    // Both outcomes are allowed, but a failed start must give exactly this error and report that
    // nothing is running.
    if (reply != R"({"running":true,"port":)" + std::to_string(port) + "}") {
      EXPECT_EQ(reply, "error: Address already in use (os error 98)");
      EXPECT_EQ(call("get_server_status"), R"({"running":false,"port":)" + std::to_string(port) + "}");
      // Repeating the command is harmless, because a start on a running server changes nothing.
      // The server has to be up again here, as the next round connects to it first.
      ASSERT_TRUE(eventually(
          [&] { return call("start_server") == R"({"running":true,"port":)" + std::to_string(port) + "}"; }));
    }
    EXPECT_EQ(curl_request("GET", base_url(port) + "/health").status, 200);
    ::close(idle);
  }
}

TEST_F(ServerLifecycle, GracefulShutdownLetsOpenRequestsFinish) {
  LogCapture logs(kServerLog);
  make_app(0);
  ASSERT_EQ(call("start_server"), R"({"running":true,"port":0})");
  const std::uint16_t port = server::last_bound_port();
  // Never sends a byte, so the shutdown may close it at once; the other connection has a request
  // under way and must be waited for.
  const int idle = connect_loopback(port);
  const int busy = connect_loopback(port);
  ASSERT_GE(idle, 0);
  ASSERT_GE(busy, 0);
  // The head is in, the body not yet.
  send_all(busy, "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n\r\n");
  // Gives the server time to read the head, so that the request counts as begun when the stop
  // arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  EXPECT_EQ(call("stop_server"), R"({"running":false,"port":0})");
  ASSERT_TRUE(logs.wait_for("INFO Local server graceful shutdown triggered"));
  // The listener closes first, while the busy connection is still open.
  EXPECT_TRUE(eventually([&] { return connect_refused("127.0.0.1", port); }));
  EXPECT_EQ(read_all(idle), "");  // the idle connection is closed
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A wait of 0 ms only looks at what is logged now: the stop must not be reported complete while
  // a request is unfinished.
  EXPECT_FALSE(logs.wait_for("INFO Local server stopped gracefully", std::chrono::milliseconds(0)));

  // These are the 27 bytes the head announced, so the request is now complete.
  send_all(busy, R"({"command":"alert:trigger"})");
  const std::string reply = read_all(busy);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 OK\r\n"));
  // The client did not ask for this; HTTP/1.1 would keep the connection open by default, and the
  // server ends it because it is shutting down.
  EXPECT_THAT(reply, HasSubstr("connection: close\r\n"));
  EXPECT_THAT(reply, HasSubstr(R"({"success":true,"message":"Alert triggered"})"));
  EXPECT_TRUE(logs.wait_for("INFO Local server stopped gracefully"));
  ::close(idle);
  ::close(busy);
}

TEST_F(ServerLifecycle, WebSocketSessionsOutliveTheServer) {
  namespace websocket = boost::beast::websocket;
  LogCapture logs(kServerLog);
  make_app(0);
  ASSERT_EQ(call("start_server"), R"({"running":true,"port":0})");
  const std::uint16_t port = server::last_bound_port();
  boost::asio::io_context io;
  websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({boost::asio::ip::address_v4::loopback(), port});
  ws.handshake("127.0.0.1", "/ws");

  EXPECT_EQ(call("stop_server"), R"({"running":false,"port":0})");
  // Logged while the session is still open, so an upgraded connection does not hold up the
  // shutdown as an unfinished request does.
  EXPECT_TRUE(logs.wait_for("INFO Local server stopped gracefully"));
  ws.write(boost::asio::buffer(std::string("still here")));
  boost::beast::flat_buffer b;
  ws.read(b);
  EXPECT_EQ(boost::beast::buffers_to_string(b.data()), "Echo: still here");
  ws.close(websocket::close_code::normal);
}

TEST_F(ServerLifecycle, ListensOnLoopbackOnly) {
  make_app(0);
  ASSERT_EQ(call("start_server"), R"({"running":true,"port":0})");
  const std::uint16_t port = server::last_bound_port();
  // Shows that the listener is up; without this the refusals below would prove nothing.
  EXPECT_FALSE(connect_refused("127.0.0.1", port));
  // Another loopback address reaches the machine but not a 127.0.0.1 listener.
  EXPECT_TRUE(connect_refused("127.0.0.2", port));
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int checked = 0;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface may have no address at all, so the null check must come first. Other families
    // are skipped because connect_refused speaks IPv4 only.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).starts_with("127.")) continue;
    SCOPED_TRACE(text);
    EXPECT_TRUE(connect_refused(text, port));
    ++checked;
  }
  freeifaddrs(list);
  // With no such address the loop has checked nothing and the test still passes, so the output
  // says how little was covered.
  if (checked == 0) std::printf("no non-loopback IPv4 address on this machine; checked 127.0.0.2 only\n");
}

}  // namespace
}  // namespace brevalon::server_test
