#include "platform/http_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace brevalon;

// One-shot HTTP server on an ephemeral loopback port answering a fixed text.
class CannedServer {
 public:
  explicit CannedServer(std::string reply, int delay_ms = 0) : reply_(std::move(reply)), delay_ms_(delay_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      request_ = req;
      if (delay_ms_) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
      (void)!write(c, reply_.data(), reply_.size());
      close(c);
    });
  }
  ~CannedServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path = "/health") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& request() const { return request_; }

 private:
  std::string reply_;
  int delay_ms_;
  int fd_;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

TEST(HttpClient, ReadsHeadAndBody) {
  CannedServer server("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello");
  rt::Runtime runtime(2);
  http::Request req;
  req.url = server.url();
  auto r = runtime.block_on(http::Client::shared().fetch(req));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->head.status, 503);
  EXPECT_EQ(r->head.reason, "Service Unavailable");
  EXPECT_EQ(r->body, "hello");
  bool found = false;
  for (const auto& h : r->head.headers) found = found || (h.name == "X-Test" && h.value == "yes");
  EXPECT_TRUE(found);
  EXPECT_NE(server.request().find("GET /health HTTP/1.1"), std::string::npos);
}

TEST(HttpClient, HeadOnlyDoesNotWaitForTheBody) {
  CannedServer server("HTTP/1.1 204 No Content\r\n\r\n");
  rt::Runtime runtime(2);
  http::Request req;
  req.url = server.url();
  auto r = runtime.block_on(http::Client::shared().head(req));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 204);
}

TEST(HttpClient, TimeoutAndRefusedConnectionsAreErrors) {
  rt::Runtime runtime(2);
  {
    CannedServer slow("HTTP/1.1 200 OK\r\n\r\n", 1500);
    http::Request req;
    req.url = slow.url();
    req.timeout = std::chrono::milliseconds(200);
    auto r = runtime.block_on(http::Client::shared().head(req));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("imed out"), std::string::npos) << r.error();
  }
  http::Request req;
  req.url = "http://127.0.0.1:1/";
  auto r = runtime.block_on(http::Client::shared().head(req));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST(HttpClient, CanonicalReasons) {
  EXPECT_EQ(http::canonical_reason(503), "Service Unavailable");
  EXPECT_EQ(http::canonical_reason(204), "No Content");
  EXPECT_EQ(http::canonical_reason(599), "");
}

}  // namespace
