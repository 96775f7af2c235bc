// The local server's read as it is built with a Boost release that its
// drained read was not checked against (cmake/SocketRead.cmake picks the
// socket's own read then): this executable is built that way whatever Boost
// is here, so the fallback keeps compiling and reading as the server needs.
#include "server/drained_read.hpp"
#include "support/loopback_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#if BREVALON_DRAINED_READ
#error "this test is built with the plain socket read"
#endif

namespace {

namespace asio = boost::asio;
using brevalon::server::web::DrainingSocket;

struct Seen {
  std::vector<std::string> requests;
  boost::system::error_code end;
};

// As a keep-alive connection does: read a request, answer, read the next.
asio::awaitable<void> serve(DrainingSocket& socket, Seen& seen) {
  char buf[64];
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some_drained(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      seen.end = ec;
      co_return;
    }
    seen.requests.emplace_back(buf, n);
    co_await asio::async_write(socket, asio::buffer("ok", 2), asio::use_awaitable);
  }
}

std::string receive(int fd, std::size_t size) {
  std::string got(size, '\0');
  std::size_t have = 0;
  while (have < size) {
    const ssize_t n = ::recv(fd, got.data() + have, size - have, 0);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

TEST(PlainSocketRead, ReadsEachRequestOfAKeepAliveConnectionThenTheEnd) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  const int client = brevalon::testing::connect_loopback(acceptor.local_endpoint().port());
  ASSERT_GE(client, 0);
  DrainingSocket socket(acceptor.accept());
  Seen seen;
  asio::co_spawn(io, serve(socket, seen), asio::detached);
  std::thread loop([&io] { io.run(); });

  for (const std::string request : {"GET /one", "GET /two"}) {
    brevalon::testing::send_all(client, request);
    EXPECT_EQ(receive(client, 2), "ok") << request;
  }
  ::shutdown(client, SHUT_WR);
  loop.join();
  ::close(client);

  EXPECT_EQ(seen.requests, (std::vector<std::string>{"GET /one", "GET /two"}));
  EXPECT_EQ(seen.end, asio::error::eof);
}

}  // namespace
