// How many receives the local server makes per request on a keep-alive
// connection. The server's read (server/drained_read.hpp) leans on Asio's
// reactor internals to make one where the socket's own read makes two; this
// counts them, so that a Boost update that breaks the read shows here.
//
// This executable wraps the receive calls (recv, recvmsg, recvfrom, read,
// readv) and counts those on the server's side of a connection.
#include "server/drained_read.hpp"
#include "server/routes.hpp"
#include "server/web.hpp"
#include "support/loopback_socket.hpp"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::atomic<std::uint16_t> g_server_port{0};
std::atomic<long> g_server_receives{0};

// A socket whose local end is the server's port: an accepted connection.
void count_if_server_side(int fd) {
  const std::uint16_t port = g_server_port.load();
  if (port == 0) return;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return;
  if (ntohs(a.sin_port) == port) ++g_server_receives;
}

template <class F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t recv(int fd, void* buf, size_t len, int flags) {
  static const auto real = next_definition<ssize_t (*)(int, void*, size_t, int)>("recv");
  count_if_server_side(fd);
  return real(fd, buf, len, flags);
}

ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* from, socklen_t* from_len) {
  static const auto real = next_definition<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
  count_if_server_side(fd);
  return real(fd, buf, len, flags, from, from_len);
}

ssize_t recvmsg(int fd, msghdr* msg, int flags) {
  static const auto real = next_definition<ssize_t (*)(int, msghdr*, int)>("recvmsg");
  count_if_server_side(fd);
  return real(fd, msg, flags);
}

ssize_t read(int fd, void* buf, size_t len) {
  static const auto real = next_definition<ssize_t (*)(int, void*, size_t)>("read");
  count_if_server_side(fd);
  return real(fd, buf, len);
}

ssize_t readv(int fd, const iovec* iov, int count) {
  static const auto real = next_definition<ssize_t (*)(int, const iovec*, int)>("readv");
  count_if_server_side(fd);
  return real(fd, iov, count);
}

}  // extern "C"

namespace {

using namespace brevalon;
namespace web = server::web;

class HealthServer {
 public:
  HealthServer() : runtime_(2) {
    auto listener = web::bind_listener(runtime_.executor(), [this] { return runtime_.io_executor(); },
                                       {web::asio::ip::address_v4::loopback(), 0});
    EXPECT_TRUE(listener.ok());
    web::Router router;
    router.route_immediate("/health", web::http::verb::get, [](web::Request&) { return server::handle_health(); });
    server_ = std::make_shared<web::Server>(std::move(listener.value()), std::move(router), web::Limits{});
    runtime_.spawn([](std::shared_ptr<web::Server> s) -> rt::Task<void> { co_await s->serve(); }(server_));
  }
  ~HealthServer() {
    server_->shutdown();
    runtime_.shutdown();
  }
  std::uint16_t port() const { return server_->local_port(); }

 private:
  rt::Runtime runtime_;
  std::shared_ptr<web::Server> server_;
};

// One whole response (head and Content-Length bytes of body); empty on a short read.
std::string read_response(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    const auto head_end = got.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto cl = got.find("content-length: ");  // the server writes its names in lower case
      const std::size_t body = cl == std::string::npos ? 0 : std::strtoul(got.c_str() + cl + 16, nullptr, 10);
      if (got.size() >= head_end + 4 + body) return got;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    got.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(DrainedRead, OneReceivePerRequestOnAKeepAliveConnection) {
#if !BREVALON_DRAINED_READ
  GTEST_SKIP() << "built with the socket's own read";
#endif
  HealthServer server;
  g_server_port = server.port();
  const int fd = brevalon::testing::connect_loopback(server.port());
  ASSERT_GE(fd, 0);
  const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  // The first request of a connection is read at once (nothing was read yet).
  brevalon::testing::send_all(fd, request);
  ASSERT_FALSE(read_response(fd).empty());

  // The peer sends its next request only after the answer, so the socket is
  // empty whenever the server starts its next read.
  constexpr long kRequests = 100;
  const long before = g_server_receives.load();
  for (long i = 0; i < kRequests; ++i) {
    brevalon::testing::send_all(fd, request);
    ASSERT_NE(read_response(fd).find("HTTP/1.1 200 OK\r\n"), std::string::npos) << "request " << i;
  }
  const long receives = g_server_receives.load() - before;
  ::close(fd);
  g_server_port = 0;
  // One each; a read that first tries the empty socket makes two.
  EXPECT_GE(receives, kRequests);
  EXPECT_LE(receives, kRequests + 2) << receives << " receives for " << kRequests << " requests";
}

}  // namespace
