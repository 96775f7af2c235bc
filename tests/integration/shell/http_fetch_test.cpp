// The fetch bridge end to end: page calls through the shell's routing, a real
// HTTPS server on loopback with a CA trusted only by this test's engine.
#include "shell/services/http_fetch.hpp"
#include "integration/support/https_test_server.hpp"
#include "integration/support/service_shell.hpp"
#include "platform/http_client.hpp"
#include "shell/resources.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <strings.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;
using test::From;
using test::Reply;
using test::TestResponse;

// Fills n bytes from a 32-bit generator that wraps on overflow, taking the top byte of each step.
// The same size and seed give the same bytes, so a test can rebuild what the server sent instead
// of keeping a copy.
std::string pattern_bytes(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Finds the first "key=" in the target and parses the digits after it, or gives 0 when the key is
// absent. std::stoul stops at the first non-digit, so "/redirect?code=302&to=other" with key
// "code" yields 302; a key followed by no number makes it throw.
std::size_t query_number(const std::string& target, const std::string& key) {
  auto p = target.find(key + "=");
  return p == std::string::npos ? 0 : std::stoul(target.substr(p + key.size() + 1));
}

// Packs one piece of a request body: four bytes of rid, lowest byte first, one byte that is 1 on
// the final piece, then the data. For rid 258 the first four bytes are 2, 1, 0, 0.
std::vector<std::uint8_t> frame(std::uint32_t rid, bool last, std::string_view data) {
  std::vector<std::uint8_t> out(5 + data.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(rid >> (8 * i));
  out[4] = last ? 1 : 0;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(out.data() + 5, data.data(), data.size());
  return out;
}

// Header lists as the page sends them: [[name, value], …].
nlohmann::json H(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  // Built up as explicit arrays because nlohmann::json turns a braced list of string-keyed pairs
  // into an object, which would lose the order and any repeated name.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [k, v] : pairs) out.push_back(nlohmann::json::array({k, v}));
  return out;
}

// The result of one exchange. When the request is refused at creation, head holds that refusal and
// body stays empty. When a read fails after a good head, body_error is set and body keeps what had
// arrived before.
struct Fetched {
  Reply head;
  std::string body;
  std::string body_error;
};

class FetchBridgeTest : public ::testing::Test {
 protected:
  // The client has to know the test CA before it makes a request, or the TLS handshake with the
  // loopback server fails verification.
  FetchBridgeTest() { client_.set_extra_ca_file(test::TestCerts::get().ca.string()); }

  // Starts the shell; `extra_allow` widens the backend scope (redirect tests).
  void start(shell::FetchLimits limits = {}, const std::vector<std::string>& extra_allow = {}) {
    auto config = test::test_config(server_.base());
    // Index 1 is the backend scope in the test configuration, so this line depends on the order of
    // the scopes there.
    for (const auto& url : extra_allow) config.grants.scopes[1].allow.push_back({{"url", url}});
    // The bridge gets a bare pointer to client_, while limits is captured by value because it is a
    // parameter of start().
    shell_ = std::make_unique<test::ServiceShell>(std::move(config), [this, limits](shell::ShellBuilder& b) {
      b.plugin(std::make_shared<shell::HttpFetchBridge>(&client_, limits));
    });
  }

  // Registers a request and returns its id, or the refusal if it is malformed. Nothing goes to the
  // server until fetch_send is called with that id.
  Reply create(const std::string& method, const std::string& url, nlohmann::json headers = nlohmann::json::array(),
               std::optional<std::size_t> body_length = std::nullopt, bool has_body = false, const From& from = {}) {
    nlohmann::json body = nullptr;
    // The body field takes three shapes: null for no body, {"length": n} when the size is known,
    // and an empty object for a body without a stated length.
    if (has_body || body_length)
      body = body_length ? nlohmann::json{{"length", *body_length}} : nlohmann::json::object();
    return shell_->call("plugin:http|fetch",
                        {{"clientConfig", {{"method", method}, {"url", url}, {"headers", headers}, {"body", body}}}},
                        from);
  }

  // The whole exchange as the page module makes it.
  Fetched fetch(const std::string& method, const std::string& url, nlohmann::json headers = nlohmann::json::array(),
                std::optional<std::string> body = std::nullopt, std::size_t piece = 256 * 1024) {
    Fetched out;
    Reply rid = create(method, url, std::move(headers), body ? std::optional<std::size_t>(body->size()) : std::nullopt);
    if (!rid.ok) {
      out.head = rid;
      return out;
    }
    const std::uint32_t id = rid.value().get<std::uint32_t>();
    // Started without waiting, since the reply comes only with the response head. Waiting here
    // would block before the body pieces that the request needs have been pushed.
    auto head = shell_->start("plugin:http|fetch_send", {{"rid", id}});
    if (body) {
      std::size_t pos = 0;
      // The loop runs at least once so that an empty body still sends one frame with the last flag
      // set; without it the request would never learn that its body is complete.
      do {
        const std::size_t n = std::min(piece, body->size() - pos);
        // Waits for each piece to be accepted before the next is cut. A body of 3145739 bytes in
        // pieces of 204800 makes 15 full frames and a 16th of 73739, the only one flagged as last.
        Reply pushed = shell_->call_raw("plugin:http|fetch_send",
                                        frame(id, pos + n == body->size(), std::string_view(*body).substr(pos, n)));
        if (!pushed.ok) break;  // the request ended early; its outcome comes with the head
        pos += n;
      } while (pos < body->size());
    }
    out.head = test::wait_reply(head);
    if (!out.head.ok) return out;
    // Reads until an empty byte reply, which marks the end of the body. A failed read also ends
    // the loop, but is recorded so that a cut-off body can be told from a complete one.
    for (;;) {
      Reply chunk = shell_->call("plugin:http|fetch_read_body", {{"rid", id}});
      if (!chunk.ok) {
        out.body_error = chunk.error;
        break;
      }
      EXPECT_TRUE(chunk.is_bytes);
      if (chunk.bytes.empty()) break;
      out.body.append(chunk.bytes.begin(), chunk.bytes.end());
    }
    return out;
  }

  // Returns the first header whose name matches without regard to case, or an empty string if none
  // does, so an absent header and an empty one look alike. The head must be a successful reply, as
  // its "headers" list is read unchecked.
  static std::string header_of(const Reply& head, const std::string& name) {
    // Kept in a named local so that the list the loop walks over stays alive until the loop ends.
    const nlohmann::json value = head.value();
    for (const auto& pair : value["headers"])
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1].get<std::string>();
    return {};
  }

  // Answers by path alone; the query only supplies parameters. The port is needed to build an
  // absolute redirect to the same server under its other name.
  static TestResponse route(const test::SeenRequest& r, int port) {
    const std::string& t = r.target;
    const std::string path = t.substr(0, t.find('?'));
    if (path == "/json") return {200, {{"Content-Type", "application/json"}}, R"({"hello":"wörld"})"};
    if (path == "/binary")
      return {200, {{"Content-Type", "application/octet-stream"}}, pattern_bytes(query_number(t, "size"), 7)};
    if (path == "/echo") {
      // Reports what reached the server: the method and whether Authorization was present as
      // headers, the body as the body. The received length goes back as X-Content-Length, because
      // Content-Length in the response describes the response itself.
      TestResponse res{200, {{"X-Method", r.method}, {"X-Had-Auth", r.header("Authorization") ? "yes" : "no"}}, r.body};
      if (auto ct = r.header("Content-Type")) res.headers.emplace_back("Content-Type", *ct);
      if (auto cl = r.header("Content-Length")) res.headers.emplace_back("X-Content-Length", *cl);
      return res;
    }
    if (path == "/status") {
      const int code = static_cast<int>(query_number(t, "code"));
      // 204 and 304 responses carry no body in HTTP, so those two get an empty one.
      return {
          code, {{"X-Code", std::to_string(code)}}, code == 204 || code == 304 ? "" : "status " + std::to_string(code)};
    }
    if (path == "/multi-headers")
      return {200, {{"X-One", "1"}, {"Set-Cookie", "a=1"}, {"Cache-Control", "no-store"}}, "ok"};
    if (path == "/redirect") {
      const int code = static_cast<int>(query_number(t, "code"));
      std::string to =
          t.find("to=other") != std::string::npos ? "https://127.0.0.1:" + std::to_string(port) + "/echo" : "/echo";
      return {code, {{"Location", to}}, "moved"};
    }
    if (path == "/loop") return {302, {{"Location", "/loop"}}, ""};
    if (path == "/slow-head") {
      // Longer than the 1100 ms that the cancel test spends in total, so its reply cannot be this
      // response.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return {200, {}, "late"};
    }
    return {404, {}, "no such path"};
  }

  UserDirs dirs_;
  // Written by the server's side and read by the test while the transfer runs, hence atomic.
  // Declared before server_, so it is destroyed after the server that still counts into it.
  std::atomic<std::size_t> endless_written_{0};
  test::HttpsTestServer server_{[this](const test::SeenRequest& r) {
    if (r.target == "/endless-counted") {
      TestResponse res{200, {}, {}};
      // Always reports more data, so the response has no end of its own and the count grows for as
      // long as the server keeps asking for chunks.
      res.stream = [this](std::string& chunk) {
        chunk.assign(64 * 1024, 'y');
        endless_written_ += chunk.size();
        return true;
      };
      return res;
    }
    return route(r, server_.port());
  }};
  // Declared before shell_ and therefore destroyed after it; the bridge inside the shell holds a
  // pointer to this client.
  http::Client client_;
  std::unique_ptr<test::ServiceShell> shell_;
};

TEST_F(FetchBridgeTest, JsonBodyStatusAndHeaders) {
  start();
  Fetched f = fetch("GET", server_.base() + "/json");
  ASSERT_TRUE(f.head.ok) << f.head.error;
  auto head = f.head.value();
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["statusText"], "OK");
  EXPECT_EQ(head["url"], server_.base() + "/json");
  EXPECT_EQ(head["redirected"], false);
  EXPECT_EQ(header_of(f.head, "content-type"), "application/json");
  EXPECT_EQ(f.body, R"({"hello":"wörld"})");
  // A body read to its end releases the handle.
  EXPECT_EQ(shell_->app().service<shell::ResourceTable>()->size(), 0u);
}

TEST_F(FetchBridgeTest, StatusCodesAndRepeatedHeaders) {
  start();
  struct Case {
    int code;
    std::string text;
    std::string body;
  };
  // The reason text has to match as well as the number. The 204 case also shows that a response
  // without a body ends the read loop cleanly.
  for (const Case& c : {Case{201, "Created", "status 201"}, Case{204, "No Content", ""},
                        Case{404, "Not Found", "status 404"}, Case{500, "Internal Server Error", "status 500"}}) {
    Fetched f = fetch("GET", server_.base() + "/status?code=" + std::to_string(c.code));
    ASSERT_TRUE(f.head.ok) << f.head.error;
    EXPECT_EQ(f.head.value()["status"], c.code);
    EXPECT_EQ(f.head.value()["statusText"], c.text);
    EXPECT_EQ(f.body, c.body);
  }
  Fetched f = fetch("GET", server_.base() + "/multi-headers");
  EXPECT_EQ(header_of(f.head, "x-one"), "1");
  EXPECT_EQ(header_of(f.head, "cache-control"), "no-store");
}

TEST_F(FetchBridgeTest, BinaryDownloadOfSeveralMiBArrivesByteForByte) {
  start();
  // The odd 3 bytes keep the size off any round buffer boundary, so a lost or padded final chunk
  // would show.
  const std::size_t size = 5 * 1024 * 1024 + 3;
  Fetched f = fetch("GET", server_.base() + "/binary?size=" + std::to_string(size));
  ASSERT_TRUE(f.head.ok) << f.head.error;
  ASSERT_EQ(f.body.size(), size);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(f.body == pattern_bytes(size, 7)) << "the body differs";
}

TEST_F(FetchBridgeTest, BinaryUploadOfSeveralMiBArrivesByteForByte) {
  start();
  const std::string body = pattern_bytes(3 * 1024 * 1024 + 11, 99);
  Fetched f =
      fetch("PUT", server_.base() + "/echo", H({{"Content-Type", "application/octet-stream"}}), body, 200 * 1024);
  ASSERT_TRUE(f.head.ok) << f.head.error;
  EXPECT_EQ(header_of(f.head, "x-method"), "PUT");
  // The server saw the full size in Content-Length, so the length declared at creation is what
  // goes out, not the size of a single piece.
  EXPECT_EQ(header_of(f.head, "x-content-length"), std::to_string(body.size()));
  EXPECT_TRUE(f.body == body) << "the echoed body differs";
}

TEST_F(FetchBridgeTest, MultipartBodyGoesOutWithItsBoundary) {
  start();
  const std::string boundary = "----BrevalonFormBoundary7MA4YWxkTrZu0gW";
  const std::string file = pattern_bytes(300 * 1024, 3);  // binary, NULs included
  const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nlogo\r\n--" +
                           boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n" +
                           "Content-Type: application/octet-stream\r\n\r\n" + file + "\r\n--" + boundary + "--\r\n";
  Fetched f = fetch(
      "POST", server_.base() + "/echo",
      H({{"Content-Type", "multipart/form-data; boundary=" + boundary}, {"Authorization", "Bearer t0ken"}}), body);
  ASSERT_TRUE(f.head.ok) << f.head.error;
  // The boundary parameter must survive unchanged, since a receiver can split the parts only with
  // the exact string used in the body.
  EXPECT_EQ(header_of(f.head, "content-type"), "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(header_of(f.head, "x-had-auth"), "yes");
  EXPECT_TRUE(f.body == body);
}

TEST_F(FetchBridgeTest, RedirectsAreFollowedHopByHopWithinTheScope) {
  start({}, {"https://127.0.0.1:" + std::to_string(server_.port()) + "/*"});
  struct Case {
    int code;
    std::string method;
    bool other_origin;
    std::string want_method;
    bool want_body;
    bool want_auth;
  };
  const std::string body = "{\"a\":1}";
  for (const Case& c : {Case{302, "GET", false, "GET", false, true}, Case{303, "POST", false, "GET", false, true},
                        Case{301, "POST", false, "GET", false, true}, Case{307, "POST", false, "POST", true, true},
                        Case{308, "PUT", false, "PUT", true, true}, Case{302, "GET", true, "GET", false, false},
                        Case{307, "POST", true, "POST", true, false}}) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.method + (c.other_origin ? " to another origin" : ""));
    std::string url = server_.base() + "/redirect?code=" + std::to_string(c.code) + (c.other_origin ? "&to=other" : "");
    Fetched f =
        fetch(c.method, url, H({{"Authorization", "Bearer secret-token"}, {"Content-Type", "application/json"}}),
              c.method == "GET" ? std::nullopt : std::optional<std::string>(body));
    ASSERT_TRUE(f.head.ok) << f.head.error;
    auto head = f.head.value();
    EXPECT_EQ(head["status"], 200);
    EXPECT_EQ(head["redirected"], true);
    // A position of 0 means the final address starts with the expected origin.
    EXPECT_EQ(head["url"].get<std::string>().find(c.other_origin ? "https://127.0.0.1:" : "https://localhost:"), 0u);
    EXPECT_EQ(header_of(f.head, "x-method"), c.want_method);
    EXPECT_EQ(f.body, c.want_body ? body : "");
    EXPECT_EQ(header_of(f.head, "x-had-auth"), c.want_auth ? "yes" : "no");
  }
}

TEST_F(FetchBridgeTest, RedirectLeavingTheScopeIsRefused) {
  start();
  Fetched f = fetch("GET", server_.base() + "/redirect?code=302&to=other");
  ASSERT_FALSE(f.head.ok);
  EXPECT_EQ(f.head.error,
            "url not allowed on the configured scope: https://127.0.0.1:" + std::to_string(server_.port()) + "/echo");
  // Both host names lead to this server, so a request sent to the refused address would have shown
  // up in its list.
  for (const auto& r : server_.requests()) EXPECT_NE(r.target, "/echo") << "the refused hop was requested";

  // Each hop here is within the scope, so only the limit on the number of redirects can end the
  // chain.
  Fetched loop = fetch("GET", server_.base() + "/loop");
  ASSERT_FALSE(loop.head.ok);
  EXPECT_EQ(loop.head.error, "too many redirects");
}

TEST_F(FetchBridgeTest, UnreadBodyPausesTheTransfer) {
  shell::FetchLimits limits;
  // Kept small so that the buffer fills soon, and so that the size of the first read below is
  // known.
  limits.body_buffer = 256 * 1024;
  start(limits);
  Reply rid = create("GET", server_.base() + "/endless-counted");
  ASSERT_TRUE(rid.ok) << rid.error;
  const auto id = rid.value().get<std::uint32_t>();
  Reply head = shell_->call("plugin:http|fetch_send", {{"rid", id}});
  ASSERT_TRUE(head.ok) << head.error;
  // Time for the unread response to fill the buffer and the sockets. The count taken afterwards is
  // the baseline for the second check.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::size_t written = endless_written_;
  // Unpaused, loopback TLS moves hundreds of MiB in that time; paused, only
  // what the socket buffers hold gets out.
  EXPECT_LT(written, 40u * 1024 * 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // A slow but steady transfer could stay under the first bound; comparing two moments shows that
  // it has really stopped. The 2 MiB leave room for data still settling into socket buffers.
  EXPECT_LT(endless_written_ - written, 2u * 1024 * 1024) << "the transfer kept going";

  // Reading goes on from where it stopped.
  Reply chunk = shell_->call("plugin:http|fetch_read_body", {{"rid", id}});
  ASSERT_TRUE(chunk.ok) << chunk.error;
  // Exactly the configured buffer: it was full when the transfer paused, and one read hands all of
  // it over.
  EXPECT_EQ(chunk.bytes.size(), 256u * 1024);
  EXPECT_EQ(chunk.bytes.front(), 'y');

  Reply cancelled = shell_->call("plugin:http|fetch_cancel_body", {{"rid", id}});
  EXPECT_TRUE(cancelled.ok) << cancelled.error;
  // Closing the connection happens in the background, so this polls for up to 5 seconds, 100
  // rounds of 50 ms.
  for (int i = 0; i < 100 && !server_.client_gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server_.client_gone()) << "the connection was not closed";
  // Cancelling also releases the handle, so the id is now unknown instead of giving an empty chunk
  // that would pass for a normal end.
  Reply after = shell_->call("plugin:http|fetch_read_body", {{"rid", id}});
  EXPECT_EQ(after.error, "resource id " + std::to_string(id) + " is invalid");
}

TEST_F(FetchBridgeTest, CancelWhileWaitingForTheHeadRejectsTheSend) {
  start();
  Reply rid = create("GET", server_.base() + "/slow-head");
  const auto id = rid.value().get<std::uint32_t>();
  auto head = shell_->start("plugin:http|fetch_send", {{"rid", id}});
  // Gives the send time to be waiting for the head before the cancel arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(shell_->call("plugin:http|fetch_cancel", {{"rid", id}}).ok);
  // The server answers 1500 ms after the request, and this wait ends about 1100 ms after the send
  // started, so a reply in time can only come from the cancel.
  Reply r = test::wait_reply(head, std::chrono::milliseconds(1000));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "request cancelled");
}

TEST_F(FetchBridgeTest, HandlesBelongToTheirPageAndGoWithIt) {
  start();
  Reply rid = create("GET", server_.base() + "/json");
  const auto id = rid.value().get<std::uint32_t>();
  // The same window label but a different caller identity. The error is the one for an id that
  // does not exist, so the other page learns nothing about the handle.
  Reply foreign = shell_->call("plugin:http|fetch_send", {{"rid", id}}, From{"main", true, 2});
  EXPECT_EQ(foreign.error, "resource id " + std::to_string(id) + " is invalid");

  shell_->app().core()->page_changed("main", 1);  // the page reloads
  // Sent with the same default caller that created the handle, so the refusal comes from the page
  // change and not from ownership.
  Reply after = shell_->call("plugin:http|fetch_send", {{"rid", id}});
  EXPECT_EQ(after.error, "resource id " + std::to_string(id) + " is invalid");
}

TEST_F(FetchBridgeTest, MalformedRequestsAreRefusedWithoutEchoingValues) {
  start();
  const std::string url = server_.base() + "/echo";
  struct Case {
    std::string method;
    nlohmann::json headers;
    bool body;
    std::string error;
  };
  // A bad value is reported by header name only, since it may hold a credential. A bad name is
  // quoted with its control characters escaped, so the message stays on one line.
  for (const Case& c : {
           Case{"GET", H({{"Authorization", "Bearer abc\r\nX-Injected: 1"}}), false,
                "invalid header value for Authorization"},
           Case{"GET", H({{"X-Token", "abc\ndef"}}), false, "invalid header value for X-Token"},
           Case{"GET", H({{"X-Bad\r\nName", "v"}}), false, "invalid header name: \"X-Bad\\r\\nName\""},
           Case{"GET", H({{"Bad Name", "v"}}), false, "invalid header name: \"Bad Name\""},
           Case{"GET", nlohmann::json::array(), true, "a GET or HEAD request cannot have a body"},
           Case{"TRACE", nlohmann::json::array(), false, "method not allowed: TRACE"},
           Case{"GE T", nlohmann::json::array(), false, "invalid method"},
       }) {
    // With no length given, the case with a body sends an empty body object, which is enough for a
    // GET to be refused.
    Reply r = create(c.method, url, c.headers, std::nullopt, c.body);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // The header values in the first two cases contain "abc", so finding it in the message would
    // mean a value leaked.
    EXPECT_EQ(r.error.find("abc"), std::string::npos);
  }
  // All the refusals happen at creation, before any connection is made.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(FetchBridgeTest, EngineOwnedHeadersFromThePageAreDropped) {
  start();
  // Had the page's Content-Length of 1 been used, only "h" of the five bytes would have counted as
  // the body.
  Fetched f = fetch("POST", server_.base() + "/echo", H({{"Content-Length", "1"}, {"Host", "evil.example"}}), "hello");
  ASSERT_TRUE(f.head.ok) << f.head.error;
  EXPECT_EQ(f.body, "hello");
  auto seen = server_.requests().back();
  EXPECT_EQ(seen.header("Host").value_or(""), "localhost:" + std::to_string(server_.port()));
}

// Uses its own client and shell because it needs no server: the configured backend is a loopback
// port where nothing is expected to listen.
TEST(FetchBridgeNetwork, AConnectionFailureRejectsTheSend) {
  UserDirs dirs;
  http::Client client;
  test::ServiceShell shell(test::test_config("https://localhost:1"), [&](shell::ShellBuilder& b) {
    b.plugin(std::make_shared<shell::HttpFetchBridge>(&client));
  });
  Reply rid =
      shell.call("plugin:http|fetch", {{"clientConfig", {{"method", "GET"}, {"url", "https://localhost:1/x"}}}});
  // Creating the request still succeeds, as it checks the request without connecting. The failure
  // appears only with fetch_send.
  ASSERT_TRUE(rid.ok) << rid.error;
  Reply head = shell.call("plugin:http|fetch_send", {{"rid", rid.value()}});
  EXPECT_FALSE(head.ok);
  // The wording depends on the network layer, so only the presence of a message is checked.
  EXPECT_FALSE(head.error.empty());
}

}  // namespace
