// Slow and silent peers against the local server's framework with short
// limits: they are cut off in time and never keep others from being answered.
#include "server/routes.hpp"
#include "server/web.hpp"
#include "integration/server/server_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brevalon::server_test {
namespace {

using ::testing::StartsWith;
using namespace std::chrono_literals;

class ShortLimitServer {
 public:
  explicit ShortLimitServer(server::web::Limits limits) : runtime_(4) {
    namespace web = server::web;
    auto listener = web::bind_listener(
        runtime_.executor(), [this] { return runtime_.io_executor(); }, {web::asio::ip::address_v4::loopback(), 0});
    EXPECT_TRUE(listener.ok());
    server::RouterState state{{}, std::make_shared<rt::AsyncMutex<server::ServerState>>()};
    web::Router router;
    router.route("/health", web::http::verb::get, [](web::Request&) { return server::handle_health(); })
        .route("/command", web::http::verb::post,
               [state](web::Request& req) { return server::handle_command(state, req); });
    server_ = std::make_shared<web::Server>(std::move(listener.value()), std::move(router), limits);
    port_ = server_->local_port();
    runtime_.spawn([](std::shared_ptr<web::Server> s) -> rt::Task<void> { co_await s->serve(); }(server_));
  }
  ~ShortLimitServer() {
    server_->shutdown();
    runtime_.shutdown();
  }
  std::uint16_t port() const { return port_; }

 private:
  rt::Runtime runtime_;
  std::shared_ptr<server::web::Server> server_;
  std::uint16_t port_ = 0;
};

// Waits (up to the receive timeout) for the server to end the connection: an
// end of stream, or a reset when our bytes reached an already closed socket.
bool closed_by_server(int fd) {
  char c;
  const ssize_t n = ::recv(fd, &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(ServerRobustness, SilentAndTricklingPeersAreCutOffWithoutBlockingOthers) {
  server::web::Limits limits;
  limits.header_timeout = 1s;
  limits.body_timeout = 1s;
  ShortLimitServer s(limits);

  std::vector<int> silent;
  for (int i = 0; i < 500; ++i) silent.push_back(connect_loopback(s.port()));
  const int slow_head = connect_loopback(s.port());
  const int slow_body = connect_loopback(s.port());
  send_all(slow_body, "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n\r\n");

  // Trickle one byte at a time while others are served.
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    const std::string head = "GET /health HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a');
    const std::string body = R"({"command":"alert:trigger"})";
    for (std::size_t i = 0; !stop && i < head.size(); ++i) {
      send_all(slow_head, head.substr(i, 1));
      if (i < body.size() - 1) send_all(slow_body, body.substr(i, 1));
      std::this_thread::sleep_for(20ms);
    }
  });
  for (int i = 0; i < 30; ++i) {
    const HttpReply r = curl_request("GET", base_url(s.port()) + "/health", {}, nullptr, 5000);
    ASSERT_EQ(r.status, 200) << r.error;
  }
  // All of them are closed once their time is up (1 s, checked twice a second).
  EXPECT_TRUE(closed_by_server(slow_head));
  EXPECT_TRUE(closed_by_server(slow_body));
  for (int fd : silent) EXPECT_TRUE(closed_by_server(fd));
  stop = true;
  trickler.join();
  for (int fd : silent) ::close(fd);
  ::close(slow_head);
  ::close(slow_body);
  EXPECT_EQ(curl_request("GET", base_url(s.port()) + "/health").status, 200);
}

TEST(ServerRobustness, PeersBeyondTheConnectionLimitWaitForAFreeSlot) {
  server::web::Limits limits;
  limits.max_connections = 20;
  ShortLimitServer s(limits);
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) held.push_back(connect_loopback(s.port()));
  // Make sure all 20 were taken before the next peer comes.
  for (int fd : held) send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  for (int fd : held) {
    char buf[512];
    ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);
  }
  std::future<HttpReply> waiting = std::async(std::launch::async, [&] {
    return curl_request("GET", base_url(s.port()) + "/health", {}, nullptr, 10000);
  });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  ::close(held.back());
  held.pop_back();
  EXPECT_EQ(waiting.get().status, 200);
  for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace brevalon::server_test
