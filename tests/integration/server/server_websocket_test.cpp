// The "/ws" echo over loopback with a Beast WebSocket client: handshake
// rejections, echo order, control frames, limits, independent sessions.
#include "integration/server/server_test_support.hpp"
#include "server/local_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace brevalon::server_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::size_t kMiB = 1024 * 1024;

// A blocking client whose constructor connects and completes the handshake, so an object that
// exists has an open session. Both steps throw on failure, which ends the test that built it. io_
// is declared before ws_ because the stream is built on it and must be destroyed first.
class WsClient {
 public:
  explicit WsClient(std::uint16_t port) : ws_(io_) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    timeval tv{20, 0};  // a missing answer fails the test instead of hanging it
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Zero lifts Beast's own limit on incoming messages. With the default limit this client would
    // refuse the 64 MiB echo itself, and the test would say nothing about the server.
    ws_.read_message_max(0);
    // Beast may otherwise split one write into several frames. With this off, each write is
    // exactly one frame, which the frame size tests depend on.
    ws_.auto_fragment(false);
    // Beast calls this from inside its read operations, so a pong is recorded only while receive()
    // or a close is reading.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) pongs_.emplace_back(payload);
    });
    ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), "/ws");
  }

  // The text or binary mode stays set on the stream until it is changed, so each send sets it
  // again; a text sent after send_binary would otherwise go out as binary.
  void send(const std::string& text) { ws_.text(true), ws_.write(asio::buffer(text)); }
  void send_binary(const std::string& data) {
    ws_.binary(true);
    ws_.write(asio::buffer(data));
  }
  // One message in frames of at most frame bytes.
  void send_fragmented(std::size_t size, std::size_t frame) {
    // One buffer of a single frame's size serves all frames, so a 64 MiB message needs only 16 MiB
    // here.
    std::string chunk(frame, 'a');
    ws_.text(true);
    for (std::size_t sent = 0; sent < size;) {
      // The last frame takes what is left: 64 MiB + 1 in 8 MiB frames gives eight full frames and
      // one of a single byte.
      const std::size_t n = std::min(frame, size - sent);
      sent += n;
      // The first argument marks the final frame. sent is raised beforehand, so it equals size on
      // the last round only: 64 MiB in 16 MiB frames goes out as four frames, the fourth being
      // final. A size of 0 would send nothing.
      ws_.write_some(sent == size, asio::buffer(chunk.data(), n));
    }
  }
  // The next text message, or the error that ended the read.
  std::string receive(beast::error_code* error = nullptr) {
    beast::flat_buffer b;
    beast::error_code ec;
    ws_.read(b, ec);
    if (error) *error = ec;
    // The error comes back as text, so a comparison with an expected echo fails and shows the
    // reason without the caller passing error.
    if (ec) return "<error: " + ec.message() + ">";
    return beast::buffers_to_string(b.data());
  }
  websocket::stream<tcp::socket>& ws() { return ws_; }
  const websocket::response_type& response() const { return response_; }
  const std::vector<std::string>& pongs() const { return pongs_; }

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  std::vector<std::string> pongs_;
};

class WebSocketEcho : public ServerTest {};

TEST_F(WebSocketEcho, EchoesTextInOrderAndLogsIt) {
  LogCapture logs(kServerLog);
  WsClient c(port_);
  EXPECT_EQ(c.response().result_int(), 101);
  EXPECT_EQ(c.response()["access-control-allow-origin"], "*");
  EXPECT_EQ(c.response()["vary"], "origin, access-control-request-method, access-control-request-headers");
  c.send("hello");
  EXPECT_EQ(c.receive(), "Echo: hello");
  c.send("");
  EXPECT_EQ(c.receive(), "Echo: ");
  // All three go out before the first read, so the echoes must keep the order of arrival and none
  // may be dropped or merged.
  c.send("one");
  c.send("two");
  c.send("three");
  EXPECT_EQ(c.receive(), "Echo: one");
  EXPECT_EQ(c.receive(), "Echo: two");
  EXPECT_EQ(c.receive(), "Echo: three");
  // Two-byte UTF-8 characters must come back byte for byte; a text message has to be valid UTF-8.
  c.send("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(c.receive(), "Echo: gr\xC3\xBC\xC3\x9F");
  EXPECT_TRUE(logs.wait_for("DEBUG WS received: hello"));
  EXPECT_TRUE(logs.wait_for("DEBUG WS received: "));
}

TEST_F(WebSocketEcho, BinaryIsIgnoredPingGetsPongCloseGetsClose) {
  WsClient c(port_);
  c.send_binary("\x01\x02");
  c.ws().ping("p1");
  c.send("after");
  EXPECT_EQ(c.receive(), "Echo: after");  // nothing came back for the binary message
  // Checked only after receive(), because that read is what takes in the pong, which was sent
  // ahead of the echo of "after".
  EXPECT_EQ(c.pongs(), std::vector<std::string>{"p1"});
  c.ws().close(websocket::close_code::normal);  // returns once the server's close arrived
  EXPECT_EQ(c.ws().reason().code, websocket::close_code::normal);
}

TEST_F(WebSocketEcho, SessionsOnlySeeTheirOwnEchoes) {
  WsClient a(port_);
  WsClient b(port_);
  a.send("from a");
  b.send("from b");
  // b reads first although a sent first. If echoes went to a shared queue or to the wrong session,
  // this read could return "Echo: from a".
  EXPECT_EQ(b.receive(), "Echo: from b");
  EXPECT_EQ(a.receive(), "Echo: from a");
  a.send("again");
  EXPECT_EQ(a.receive(), "Echo: again");
}

TEST_F(WebSocketEcho, MessagesUpTo64MiBInFramesUpTo16MiB) {
  WsClient c(port_);
  c.send_fragmented(64 * kMiB, 16 * kMiB);
  const std::string echo = c.receive();
  // The 6 extra bytes are the prefix "Echo: ". Only the size and the first 8 characters are
  // compared, so a failure doesn't print 64 MiB.
  ASSERT_EQ(echo.size(), 64 * kMiB + 6);
  EXPECT_EQ(echo.substr(0, 8), "Echo: aa");
}

TEST_F(WebSocketEcho, LargerMessagesOrFramesEndTheSession) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t frame;
  };
  // Each case breaks one limit and keeps the other: the first message is one byte too long but
  // uses 8 MiB frames, the second is a single frame one byte too large in a message far below 64
  // MiB.
  for (const Case& k : {Case{"message over 64 MiB", 64 * kMiB + 1, 8 * kMiB},
                        Case{"frame over 16 MiB", 16 * kMiB + 1, 16 * kMiB + 1}}) {
    SCOPED_TRACE(k.what);
    WsClient c(port_);
    // A working echo first shows that the session was open, so the later error comes from the
    // large message and not from the connection.
    c.send("first");
    EXPECT_EQ(c.receive(), "Echo: first");
    try {
      c.send_fragmented(k.size, k.frame);
    } catch (const boost::system::system_error&) {  // NOLINT(bugprone-empty-catch): see below
      // the server may drop the connection while the message is still going out
    }
    beast::error_code ec;
    // Whether or not the send failed, the session has to be over by now, so this read must end in
    // an error.
    const std::string got = c.receive(&ec);
    EXPECT_TRUE(ec) << "got an answer of " << got.size() << " bytes";
  }
}

TEST_F(WebSocketEcho, HandshakeRejections) {
  struct Case {
    std::string request;
    std::string status_line;
    std::string body;
  };
  // The example key of RFC 6455. Its accept value is fixed, so the last check of this test can
  // compare it literally.
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string ver = "Sec-WebSocket-Version: 13\r\n";
  const std::string conn = "Connection: keep-alive, Upgrade\r\n";
  const std::string up = "Upgrade: websocket\r\n";
  // Each row takes a valid upgrade request and changes or leaves out one part, so the expected
  // answer can be traced to that part.
  const Case cases[] = {
      {"HEAD /ws HTTP/1.1\r\nHost: x\r\n" + conn + up + key + ver, "HTTP/1.1 405 ", ""},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n" + up + key + ver, "HTTP/1.1 400 ",
       "Connection header did not include 'upgrade'"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + up + key + ver, "HTTP/1.1 400 ",
       "Connection header did not include 'upgrade'"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n" + conn + "Upgrade: h2c\r\n" + key + ver, "HTTP/1.1 400 ",
       "`Upgrade` header did not include 'websocket'"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n" + conn + up + ver, "HTTP/1.1 400 ", "`Sec-WebSocket-Key` header missing"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n" + conn + up + key + "Sec-WebSocket-Version: 12\r\n", "HTTP/1.1 400 ",
       "`Sec-WebSocket-Version` header did not include '13'"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n" + conn + up + key, "HTTP/1.1 400 ",
       "`Sec-WebSocket-Version` header did not include '13'"},
      {"GET /ws HTTP/1.0\r\nHost: x\r\n" + conn + up + key + ver, "HTTP/1.1 426 ",
       "WebSocket request couldn't be upgraded since no upgrade state was present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // The rows end after their last header line; the extra line break adds the empty line that
    // ends the head.
    const std::string reply = raw_request(port_, c.request + "\r\n");
    EXPECT_THAT(reply, StartsWith(c.status_line));
    EXPECT_THAT(reply, HasSubstr("access-control-allow-origin: *\r\n"));
    const auto body_at = reply.find("\r\n\r\n");
    // Must stop the test on failure: npos + 4 wraps round to 3, and the body check below would
    // compare the reply from its fourth character.
    ASSERT_NE(body_at, std::string::npos);
    if (c.status_line == "HTTP/1.1 405 ") {
      EXPECT_THAT(reply, HasSubstr("content-length: 28\r\n"));  // "Request method must be `GET`", not sent for HEAD
    } else {
      EXPECT_EQ(reply.substr(body_at + 4), c.body);
      EXPECT_THAT(reply, HasSubstr("content-type: text/plain; charset=utf-8\r\n"));
    }
  }
  // Upgrade is matched in any case, Connection as one token among others.
  const std::string ok =
      raw_request(port_, "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, UPGRADE\r\nUpgrade: WebSocket\r\n" +
                             key + ver + "\r\n");
  // A 101 answer has no body, so raw_request returns as soon as the head is complete, although the
  // server keeps the connection open.
  EXPECT_THAT(ok, StartsWith("HTTP/1.1 101 "));
  EXPECT_THAT(ok, HasSubstr("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
}

}  // namespace
}  // namespace brevalon::server_test
