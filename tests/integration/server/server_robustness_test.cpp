// Slow and silent peers against the local server's framework with short
// limits: they are cut off in time and never keep others from being answered.
#include "integration/server/server_test_support.hpp"
#include "server/routes.hpp"
#include "server/web.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace brevalon::server_test {
namespace {

using ::testing::StartsWith;
using namespace std::chrono_literals;

class ShortLimitServer {
 public:
  explicit ShortLimitServer(server::web::Limits limits) : runtime_(4) {
    namespace web = server::web;
    auto listener = web::bind_listener(runtime_.executor(), [this] { return runtime_.io_executor(); },
                                       {web::asio::ip::address_v4::loopback(), 0});
    EXPECT_TRUE(listener.ok());
    server::RouterState state{{}, std::make_shared<server::SharedServerState>()};
    web::Router router;
    router.route_immediate("/health", web::http::verb::get, [](web::Request&) { return server::handle_health(); })
        .route("/command", web::http::verb::post,
               [state](web::Request& req) { return server::handle_command(state, req); })
        .route("/ws", web::http::verb::get, [](web::Request& req) { return server::handle_ws_upgrade(req); });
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
  send_all(slow_body,
           "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n\r\n");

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

// The timeout sweep rests while nothing is open; a peer that comes after such a
// spell is still cut off.
TEST(ServerRobustness, APeerAfterAnIdleSpellIsStillCutOff) {
  server::web::Limits limits;
  limits.header_timeout = 1s;
  ShortLimitServer s(limits);
  ASSERT_EQ(curl_request("GET", base_url(s.port()) + "/health").status, 200);
  std::this_thread::sleep_for(1200ms);  // the sweep finds nothing open and rests
  const int silent = connect_loopback(s.port());
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(closed_by_server(silent));
  ::close(silent);
}

TEST(ServerRobustness, PeersBeyondTheConnectionLimitWaitForAFreeSlot) {
  server::web::Limits limits;
  limits.max_connections = 20;
  ShortLimitServer s(limits);
  // Every slot busy with a request whose body is still coming: none can make room.
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(connect_loopback(s.port()));
    send_all(held.back(),
             "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n"
             "Expect: 100-continue\r\nConnection: close\r\n\r\n");
  }
  // The server asks each for its body: all 20 were taken.
  for (int fd : held) {
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    ASSERT_THAT(std::string(buf, static_cast<std::size_t>(n)), StartsWith("HTTP/1.1 100 Continue"));
  }
  std::future<HttpReply> waiting = std::async(
      std::launch::async, [&] { return curl_request("GET", base_url(s.port()) + "/health", {}, nullptr, 10000); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  ::close(held.back());
  held.pop_back();
  EXPECT_EQ(waiting.get().status, 200);
  // The others' requests go on.
  send_all(held.front(), R"({"command":"alert:trigger"})");
  EXPECT_NE(read_all(held.front()).find("Alert triggered"), std::string::npos);
  for (int fd : held) ::close(fd);
}

TEST(ServerRobustness, AWaitingPeerTakesTheSlotOfTheLongestWaitForARequestHead) {
  server::web::Limits limits;
  limits.max_connections = 20;
  ShortLimitServer s(limits);
  // Half of the slots with requests whose body is coming, half with peers
  // that stopped in the middle of a head; the oldest of those came first.
  std::vector<int> bodies, heads;
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_loopback(s.port());
    if (i % 2 == 0) {
      heads.push_back(fd);
      send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\n");
    } else {
      bodies.push_back(fd);
      send_all(fd,
               "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n"
               "Expect: 100-continue\r\nConnection: close\r\n\r\n");
      char buf[512];
      ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    }
  }
  // Answered without waiting for a head timeout (30 s here).
  const HttpReply health = curl_request("GET", base_url(s.port()) + "/health", {}, nullptr, 10000);
  EXPECT_EQ(health.status, 200) << health.error;
  // Its slot came from one of the heads that had stopped.
  int closed = 0;
  for (int fd : heads) {
    char c;
    if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  EXPECT_GE(closed, 1);
  // The requests under way were not touched.
  for (int fd : bodies) {
    send_all(fd, R"({"command":"alert:trigger"})");
    EXPECT_NE(read_all(fd).find("Alert triggered"), std::string::npos);
  }
  for (int fd : bodies) ::close(fd);
  for (int fd : heads) ::close(fd);
}

// Whether the server has closed the connection (nothing else is unread on it).
bool closed_now(int fd) {
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(ServerRobustness, WaitingPeersTakeTheSlotsOfSilentPeersFirstAndOfKeepAliveClientsLast) {
  server::web::Limits limits;
  limits.max_connections = 20;
  ShortLimitServer s(limits);
  const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  // Oldest first: a keep-alive client between requests, a peer in the middle
  // of its first head, a peer that never sent a byte.
  const int keep_alive = connect_loopback(s.port());
  send_all(keep_alive, health);
  ASSERT_THAT(read_response(keep_alive), StartsWith("HTTP/1.1 200 "));
  const int half_head = connect_loopback(s.port());
  send_all(half_head, "GET /health HTTP/1.1\r\nHost: x\r\n");
  const int silent = connect_loopback(s.port());
  // The other slots with requests whose body is coming, which are never closed.
  std::vector<int> bodies;
  for (int i = 0; i < 17; ++i) {
    bodies.push_back(connect_loopback(s.port()));
    send_all(bodies.back(),
             "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 27\r\n"
             "Expect: 100-continue\r\nConnection: close\r\n\r\n");
    char buf[512];
    ASSERT_GT(::recv(bodies.back(), buf, sizeof buf, 0), 0);
  }
  // Fresh keep-alive clients, one after the other, each staying open.
  const struct {
    const char* closed;
    std::vector<int> expect_closed;
  } steps[] = {
      {"the silent peer", {silent}},
      {"the half-sent head", {silent, half_head}},
      {"the keep-alive client", {silent, half_head, keep_alive}},
  };
  std::vector<int> fresh;
  for (const auto& step : steps) {
    fresh.push_back(connect_loopback(s.port()));
    send_all(fresh.back(), health);
    ASSERT_THAT(read_response(fresh.back()), StartsWith("HTTP/1.1 200 ")) << "making room by closing " << step.closed;
    for (int fd : {silent, half_head, keep_alive}) {
      const bool expected = std::ranges::count(step.expect_closed, fd) > 0;
      EXPECT_EQ(closed_now(fd), expected) << "after making room by closing " << step.closed << ", connection "
                                          << (fd == silent      ? "silent"
                                              : fd == half_head ? "half head"
                                                                : "keep-alive");
    }
  }
  for (int fd : bodies) {
    send_all(fd, R"({"command":"alert:trigger"})");
    EXPECT_NE(read_all(fd).find("Alert triggered"), std::string::npos);
  }
  for (int fd : bodies) ::close(fd);
  for (int fd : fresh) ::close(fd);
  for (int fd : {keep_alive, half_head, silent}) ::close(fd);
}

// One WebSocket handshake; the status of the answer, 0 when none came in time.
int open_session(int fd) {
  send_all(fd,
           "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  std::string head;
  char c;
  while (head.find("\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
  return head.starts_with("HTTP/1.1 ") ? std::atoi(head.c_str() + 9) : 0;
}

// The server in a process of its own whose descriptor limit is 1024 and
// cannot be raised; its peers are this process's.
class ServerUnderDescriptorLimit {
 public:
  ServerUnderDescriptorLimit() {
    int to_parent[2], to_child[2];
    if (::pipe(to_parent) != 0 || ::pipe(to_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_parent[0]);
      ::close(to_child[1]);
      const rlimit lim{1024, 1024};
      if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(2);
      {
        ShortLimitServer s{server::web::Limits{}};
        const std::uint16_t port = s.port();
        if (::write(to_parent[1], &port, sizeof port) != sizeof port) ::_exit(3);
        char done;
        (void)!::read(to_child[0], &done, 1);  // until the test is over
      }
      ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(to_child[0]);
    done_ = to_child[1];
    if (pid_ > 0 && ::read(to_parent[0], &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_)) port_ = 0;
    ::close(to_parent[0]);
  }
  ~ServerUnderDescriptorLimit() {
    ::close(done_);
    if (pid_ <= 0) return;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ServerUnderDescriptorLimit(const ServerUnderDescriptorLimit&) = delete;
  ServerUnderDescriptorLimit& operator=(const ServerUnderDescriptorLimit&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int done_ = -1;
  std::uint16_t port_ = 0;
};

// A connection whose reads give up after 2 s.
int connect_impatient(std::uint16_t port) {
  const int fd = connect_loopback(port);
  timeval tv{2, 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

TEST(ServerRobustness, IdleWebSocketSessionsLeaveRoomForRequestsUnderADescriptorLimit) {
  ServerUnderDescriptorLimit server;
  ASSERT_NE(server.port(), 0);
  // More sessions than the server has descriptors for.
  std::vector<int> fds;
  int opened = 0, refused = 0, unanswered = 0;
  for (int i = 0; i < 900 && unanswered == 0; ++i) {
    const int fd = connect_impatient(server.port());
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    switch (open_session(fd)) {
      case 101: ++opened; break;
      case 503: ++refused; break;
      default: ++unanswered;
    }
  }
  EXPECT_EQ(unanswered, 0) << "after " << opened << " sessions, a handshake got no answer";
  EXPECT_GE(opened, 600);
  EXPECT_GT(refused, 0);
  const HttpReply health = curl_request("GET", base_url(server.port()) + "/health", {}, nullptr, 5000);
  EXPECT_EQ(health.status, 200) << "with " << opened << " idle sessions: " << health.error;
  for (int fd : fds) ::close(fd);
}

// Sessions until the server refuses one: all it allows beside the slots kept
// for plain requests. Their connections are added to fds; the number opened.
int hold_every_session(std::uint16_t port, std::vector<int>& fds) {
  int opened = 0;
  for (int status = 101; status == 101 && opened < 2000;) {
    const int fd = connect_impatient(port);
    if (fd < 0) {
      ADD_FAILURE() << "no connection after " << opened << " sessions";
      break;
    }
    status = open_session(fd);
    if (status == 101) {
      ++opened;
      fds.push_back(fd);
    } else {
      ::close(fd);
      EXPECT_EQ(status, 503) << "after " << opened << " sessions";
    }
  }
  return opened;
}

TEST(ServerRobustness, HalfSentRequestsBesideIdleSessionsKeepNoCompleteRequestWaitingUnderADescriptorLimit) {
  ServerUnderDescriptorLimit server;
  ASSERT_NE(server.port(), 0);
  std::vector<int> fds;
  const int opened = hold_every_session(server.port(), fds);
  ASSERT_GT(opened, 0);
  // Then more peers than those slots, each stopped in the middle of a head.
  for (int i = 0; i < 100; ++i) {
    fds.push_back(connect_impatient(server.port()));
    ASSERT_GE(fds.back(), 0);
    send_all(fds.back(), "GET /health HTTP/1.1\r\nHost: x\r\n");
  }
  // A complete request is answered as usual, not after a head timeout (30 s);
  // the bound leaves room for a loaded machine.
  const auto t0 = std::chrono::steady_clock::now();
  const HttpReply health = curl_request("GET", base_url(server.port()) + "/health", {}, nullptr, 10000);
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(health.status, 200) << "with " << opened << " idle sessions and 100 half-sent requests: " << health.error;
  std::printf("[ figures  ] %d idle sessions, 100 half-sent requests: first /health %.1f ms\n", opened, took);
  for (int fd : fds) ::close(fd);
}

// Silent peers at a steady pace, as many at a time as the server leaves
// open; those it closes are closed here too, and counted.
class SilentFlood {
 public:
  explicit SilentFlood(std::uint16_t port) : thread_([this, port] { run(port); }) {}
  ~SilentFlood() {
    stop_ = true;
    thread_.join();
    for (const pollfd& p : open_) ::close(p.fd);
  }
  SilentFlood(const SilentFlood&) = delete;
  SilentFlood& operator=(const SilentFlood&) = delete;
  int closed_by_server() const { return closed_.load(); }

 private:
  void run(std::uint16_t port) {
    for (auto next = std::chrono::steady_clock::now(); !stop_; next += 5ms) {
      if (open_.size() < 2000) {
        const int fd = connect_loopback(port);
        if (fd >= 0) open_.push_back({fd, POLLIN, 0});
      }
      ::poll(open_.data(), open_.size(), 0);
      std::erase_if(open_, [this](const pollfd& p) {
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
        ::close(p.fd);
        ++closed_;
        return true;
      });
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::vector<pollfd> open_;
  std::thread thread_;
};

// Every slot but those of plain requests held by sessions, and silent peers
// coming faster than a slot is freed by itself: the server makes room for
// each by closing a silent one, never a keep-alive client between its
// requests, and every request is answered.
TEST(ServerRobustness, AFloodOfSilentPeersTakesTheSlotsOfEachOtherNotOfAKeepAliveClient) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;  // the sessions and the flood are ours
  ::setrlimit(RLIMIT_NOFILE, &lim);
  ServerUnderDescriptorLimit server;
  ASSERT_NE(server.port(), 0);
  std::vector<int> fds;
  const int opened = hold_every_session(server.port(), fds);
  ASSERT_GT(opened, 0);

  const int client = connect_impatient(server.port());
  ASSERT_GE(client, 0);
  const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  send_all(client, request);
  ASSERT_THAT(read_response(client), StartsWith("HTTP/1.1 200 "));

  SilentFlood flood(server.port());
  // The server is full and makes room.
  ASSERT_TRUE(eventually([&] { return flood.closed_by_server() > 0; }, 60s)) << "with " << opened << " sessions";
  for (int round = 0; round < 3; ++round) {
    // Idle for a second, while the server closes silent peers for others.
    const int closed_before = flood.closed_by_server();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(eventually([&] { return flood.closed_by_server() > closed_before; }, 60s));
    send_all(client, request);
    EXPECT_THAT(read_response(client), StartsWith("HTTP/1.1 200 "))
        << "the keep-alive client was cut in round " << round << " while silent peers were open";
    const HttpReply fresh = curl_request("GET", base_url(server.port()) + "/health", {}, nullptr, 30000);
    EXPECT_EQ(fresh.status, 200) << "a fresh request in round " << round << ": " << fresh.error;
  }
  ::close(client);
  for (int fd : fds) ::close(fd);
}

}  // namespace
}  // namespace brevalon::server_test
