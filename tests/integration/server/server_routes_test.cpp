// The local server's HTTP routes, their rejections and the CORS layer, over
// loopback with libcurl and raw sockets.
#include "integration/server/server_test_support.hpp"
#include "platform/secrets.hpp"
#include "server/local_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace brevalon::server_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Sends real HTTP requests to the local server and compares status, headers and body text with
// exact expectations. The ServerRoutes fixture turns a path or body into a curl request against
// the test's port, and AuthCallback adds views of the emitted login events and the token file.
// Tests that need exact framing, pipelining or pauses write bytes to a socket instead. Commands
// add up in the server's state, so within a test the order of requests decides the expected
// alerts_queued, and a closing look at /state shows whether refused requests had an effect.
const char* const kJson = "Content-Type: application/json";
// Compared as one exact string, so the order, case and spacing of the names matter, and a response
// that split them over several Vary headers would need a different check.
const char* const kVary = "origin, access-control-request-method, access-control-request-headers";

class ServerRoutes : public ServerTest {
 protected:
  std::string url(const std::string& path) const { return base_url(port_) + path; }
  HttpReply get(const std::string& path) { return curl_request("GET", url(path)); }
  // An empty content_type leaves the header list empty, which differs from sending the header with
  // an empty value. The body is passed by pointer because curl_request takes a null pointer for
  // requests without one, as get() relies on through the default.
  HttpReply post(const std::string& body, const std::string& content_type = kJson) {
    std::vector<std::string> headers;
    if (!content_type.empty()) headers.push_back(content_type);
    return curl_request("POST", url("/command"), headers, &body);
  }
  // Returns the raw JSON text, not a parsed object, so comparisons with it also pin key order and
  // spacing.
  std::string state() { return get("/state").body; }
};

// Describes the CORS headers of ordinary answers, errors included: it is applied to 404, 405, 413,
// 415 and 500 as well as 200. Pre-flight answers have another set, with allow-methods present and
// expose-headers absent, so they must not be passed here. has() is used for the forbidden headers
// so that even one with an empty value fails.
void expect_cors(const HttpReply& r) {
  EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  EXPECT_EQ(r.header("access-control-expose-headers"), "*");
  EXPECT_EQ(r.header("vary"), kVary);
  EXPECT_FALSE(r.has("access-control-allow-credentials"));
  EXPECT_FALSE(r.has("access-control-max-age"));
  EXPECT_FALSE(r.has("access-control-allow-methods"));
}

TEST_F(ServerRoutes, IndexAndState) {
  HttpReply index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(index.body, "<h1>Brevalon Local Server</h1>");
  expect_cors(index);

  HttpReply st = get("/state");
  EXPECT_EQ(st.status, 200);
  EXPECT_EQ(st.header("content-type"), "application/json");
  EXPECT_EQ(st.body, R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
}

TEST_F(ServerRoutes, HealthGivesTheCurrentUtcTime) {
  // The two clock readings bracket the request, with a second of slack on either side, so the
  // server's own reading has to fall between them.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
  HttpReply r = get("/health");
  const auto after = std::chrono::system_clock::now() + std::chrono::seconds(1);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json");
  std::smatch m;
  // The fraction may be absent or have exactly 3, 6 or 9 digits, and the zone must be written
  // +00:00, so a trailing Z fails. The match results point into r.body, which therefore has to
  // stay alive and unchanged while m is read.
  const std::regex shape(
      R"re(\{"status":"ok","timestamp":"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00"\})re");
  ASSERT_TRUE(std::regex_match(r.body, m, shape)) << r.body;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2025-03 becomes tm_year 125 and tm_mon 2.
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = std::stoi(m[6]);
  // timegm reads the fields as UTC, where mktime would apply the machine's time zone and shift the
  // result. The fraction in m[7] is not used, so stamp is a whole second.
  const auto stamp = std::chrono::system_clock::from_time_t(timegm(&tm));
  // The lower bound is rounded down because stamp has lost its fraction: a time of 12:00:05.9
  // arrives here as 12:00:05.
  EXPECT_GE(stamp, std::chrono::floor<std::chrono::seconds>(before));
  EXPECT_LE(stamp, after);
}

TEST_F(ServerRoutes, PathsMatchExactlyAndMethodsAreRouted) {
  struct Case {
    const char* method;
    const char* path;
    long status;
    // Expected Allow header. The empty string stands for no methods listed, as in the 200 and 404
    // rows; the 405 rows name the methods the path does take, comma-separated without a space.
    const char* allow;
  };
  const Case cases[] = {
      {"GET", "/health?x=1", 200, ""},
      {"GET", "/health/", 404, ""},
      {"GET", "/HEALTH", 404, ""},
      {"GET", "/nothing", 404, ""},
      {"GET", "//health", 404, ""},
      {"POST", "/health", 405, "GET,HEAD"},
      {"GET", "/command", 405, "POST"},
      {"DELETE", "/", 405, "GET,HEAD"},
      {"PUT", "/auth/callback", 405, "GET,HEAD"},
      {"POST", "/ws", 405, "GET,HEAD"},
      {"PATCH", "/state", 405, "GET,HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::string empty;
    // Wrapping "GET" in std::string makes this a comparison of text; two const char* would compare
    // addresses. The other methods get a pointer to an empty body, while GET gets none.
    HttpReply r = curl_request(c.method, url(c.path), {}, c.method == std::string("GET") ? nullptr : &empty);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("allow"), c.allow);
    if (c.status != 200) {
      EXPECT_EQ(r.body, "");
    }
    expect_cors(r);
  }
}

TEST_F(ServerRoutes, HeadAnswersLikeGetWithoutABody) {
  HttpReply r = curl_request("HEAD", url("/"));
  EXPECT_EQ(r.status, 200);
  // The index page is 30 bytes long, so HEAD must announce the length GET would send while the
  // body itself stays empty.
  EXPECT_EQ(r.header("content-length"), "30");
  EXPECT_EQ(r.body, "");
}

TEST_F(ServerRoutes, PreflightsAreAnsweredByTheCorsLayer) {
  // The pre-flight asks for POST on all of these paths, though most of them refuse POST with 405.
  // Getting 200 here shows that the answer does not depend on the methods a route supports.
  for (const char* path : {"/health", "/state", "/command", "/auth/callback", "/ws", "/"}) {
    SCOPED_TRACE(path);
    HttpReply r = curl_request("OPTIONS", url(path),
                               {"Origin: https://example.com", "Access-Control-Request-Method: POST",
                                "Access-Control-Request-Headers: content-type"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.header("access-control-allow-methods"), "*");
    EXPECT_EQ(r.header("access-control-allow-headers"), "*");
    EXPECT_EQ(r.header("vary"), kVary);
    EXPECT_FALSE(r.has("access-control-expose-headers"));
    EXPECT_FALSE(r.has("access-control-allow-credentials"));
    EXPECT_FALSE(r.has("access-control-max-age"));
    EXPECT_FALSE(r.has("access-control-allow-private-network"));
  }
  // A pre-flight with a command body never reaches the handler.
  const std::string body = R"({"command":"alert:trigger"})";
  // This request has neither Origin nor Access-Control-Request-Method, so being an OPTIONS request
  // is enough to get the CORS answer. The unchanged alert count then shows that the valid command
  // in its body was not run.
  HttpReply r = curl_request("OPTIONS", url("/command"), {kJson}, &body);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(state(), R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
}

// Runs the steps in order against one server, each building on the state the previous one left, so
// inserting or moving a step changes the state_after of those that follow.
TEST_F(ServerRoutes, CommandsChangeTheState) {
  struct Step {
    std::string body;
    std::string reply;
    std::string state_after;
  };
  const std::string initial = R"({"status":"ok","active_overlay":null,"alerts_queued":0})";
  const Step steps[] = {
      {R"({"command":"alert:trigger"})", R"({"success":true,"message":"Alert triggered"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":1})"},
      {R"(["alert:trigger",null])", R"({"success":true,"message":"Alert triggered"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":2})"},
      {R"({"command":"alert:trigger","extra":[1,2],"extra":3})", R"({"success":true,"message":"Alert triggered"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"command":"server:stop"})", R"({"success":true,"message":"Server stop requested"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"command":"Alert:Trigger"})", R"({"success":false,"message":"Unknown command: Alert:Trigger"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"command":""})", R"({"success":false,"message":"Unknown command: "})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"data":{"overlayId":"intro"},"command":"overlay:activate"})",
       R"({"success":true,"message":"Overlay activated"})",
       R"({"status":"ok","active_overlay":"intro","alerts_queued":3})"},
      {R"({"command":"overlay:activate","data":{"overlayId":7}})", R"({"success":true,"message":"Overlay activated"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"command":"overlay:activate","data":{"overlayId":""}})", R"({"success":true,"message":"Overlay activated"})",
       R"({"status":"ok","active_overlay":"","alerts_queued":3})"},
      {R"({"command":"overlay:activate","data":["overlayId","intro"]})",
       R"({"success":true,"message":"Overlay activated"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
      {R"({"command":"overlay:activate","data":{"overlayId":"a\"b\u00e9"}})",
       R"({"success":true,"message":"Overlay activated"})",
       "{\"status\":\"ok\",\"active_overlay\":\"a\\\"b\xC3\xA9\",\"alerts_queued\":3}"},
      {R"({"command":"overlay:activate"})", R"({"success":true,"message":"Overlay activated"})",
       R"({"status":"ok","active_overlay":null,"alerts_queued":3})"},
  };
  ASSERT_EQ(state(), initial);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.body);
    HttpReply r = post(s.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.body, s.reply);
    expect_cors(r);
    EXPECT_EQ(state(), s.state_after);
  }
}

TEST_F(ServerRoutes, CommandBodyRejections) {
  struct Case {
    std::string content_type;
    std::string body;
    long status;
    std::string prefix;    // the body starts with this
    std::string contains;  // and contains this
  };
  const std::string parse = "Failed to parse the request body as JSON: ";
  const std::string shape = "Failed to deserialize the JSON body into the target type: ";
  const std::string k415 = "Expected request with `Content-Type: application/json`";
  // The rows fall into three stages. A wrong or absent content type gives 415 although the body is
  // valid; text that is not acceptable JSON gives 400; well-formed JSON of the wrong shape gives
  // 422. Arrays show the border between the last two: one element is a shape error (422), but a
  // third element counts as trailing characters (400).
  const Case cases[] = {
      {"Content-Type: text/plain", R"({"command":"alert:trigger"})", 415, k415, ""},
      {"", R"({"command":"alert:trigger"})", 415, k415, ""},
      {"Content-Type: application/jsonx", R"({"command":"alert:trigger"})", 415, k415, ""},
      {"Content-Type: text/json", R"({"command":"alert:trigger"})", 415, k415, ""},
      {kJson, "", 400, parse, "EOF while parsing a value"},
      {kJson, R"({"command":"alert:trigger")", 400, parse, "EOF while parsing an object"},
      {kJson, R"({"command":"alert:trigger"} x)", 400, parse, "trailing characters"},
      {kJson, R"(["alert:trigger",null,1])", 400, parse, "trailing characters"},
      {kJson, R"({"command":'x'})", 400, parse, "expected value"},
      // Invalid UTF-8 is refused raw as it is escaped, never replaced.
      {kJson, "{\"command\":\"overlay:activate\",\"data\":{\"overlayId\":\"a\xff\"}}", 400, parse,
       "invalid unicode code point"},
      {kJson, R"({"command":"overlay:activate","data":{"overlayId":"a\uDC00"}})", 400, parse, "surrogate"},
      {kJson, R"({})", 422, shape, "missing field `command`"},
      {kJson, R"({"data":1})", 422, shape, "missing field `command`"},
      {kJson, R"({"command":"a","command":"b"})", 422, shape, "duplicate field `command`"},
      {kJson, R"({"command":"a","data":1,"data":2})", 422, shape, "duplicate field `data`"},
      {kJson, R"({"command":5})", 422, shape, "invalid type: integer `5`, expected a string"},
      {kJson, R"(["alert:trigger"])", 422, shape, "invalid length 1, expected struct CommandPayload with 2 elements"},
      {kJson, R"("alert:trigger")", 422, shape, "expected struct CommandPayload"},
      {kJson, R"(null)", 422, shape, "invalid type: null, expected struct CommandPayload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type + " " + c.body);
    std::vector<std::string> headers;
    if (!c.content_type.empty()) headers.push_back(c.content_type);
    HttpReply r = curl_request("POST", url("/command"), headers, &c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_THAT(r.body, StartsWith(c.prefix));
    // An empty contains matches any body, so the 415 rows are checked by their prefix alone.
    EXPECT_THAT(r.body, HasSubstr(c.contains));
    expect_cors(r);
  }
  // Several refused bodies carry alert:trigger, so a count of 0 after the whole table shows that
  // none of them was carried out.
  EXPECT_EQ(state(), R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
}

TEST_F(ServerRoutes, JsonContentTypesThatAreAccepted) {
  // Parameters after the type, a +json suffix and different letter case all pass. The rejection
  // table holds the near misses application/jsonx and text/json.
  for (const char* type : {"Content-Type: application/json; charset=utf-8", "Content-Type: application/vnd.api+json",
                           "Content-Type: Application/JSON"}) {
    SCOPED_TRACE(type);
    HttpReply r = post(R"({"command":"alert:trigger"})", type);
    EXPECT_EQ(r.status, 200);
  }
}

TEST_F(ServerRoutes, NestingIsLimitedOutsideSkippedKeys) {
  // Builds balanced empty arrays: nested(2) is "[[]]", which is two levels deep.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The body object is level 1: "data" may add 126 more.
  HttpReply ok = post(R"({"command":"alert:trigger","data":)" + nested(126) + "}");
  // 126 arrays inside the body object make 127 levels, the deepest that is accepted; nested(127)
  // below reaches 128 and is refused.
  EXPECT_EQ(ok.status, 200) << ok.body;
  HttpReply deep = post(R"({"command":"alert:trigger","data":)" + nested(127) + "}");
  EXPECT_EQ(deep.status, 400);
  EXPECT_THAT(deep.body, HasSubstr("recursion limit exceeded"));
  // Values of keys that are skipped are not counted, however deep.
  HttpReply skipped = post(R"({"command":"alert:trigger","x":)" + nested(100000) + "}");
  EXPECT_EQ(skipped.status, 200) << skipped.body.substr(0, 200);
  // Skipped values are still checked for syntax: here 1000 arrays are opened and none is closed
  // before the final brace, which makes the body malformed.
  HttpReply broken = post(R"({"command":"alert:trigger","x":)" + std::string(1000, '[') + "}");
  EXPECT_EQ(broken.status, 400);
  // Two of the four posts were accepted, the one at the depth limit and the one with the deep
  // skipped value, so two alerts are queued.
  EXPECT_EQ(state(), R"({"status":"ok","active_overlay":null,"alerts_queued":2})");
}

TEST_F(ServerRoutes, BodyLimitIsTwoMebibytes) {
  const std::string head = R"({"command":"alert:trigger","pad":")";
  const std::string tail = "\"}";
  // The padding fills what the fixed parts leave: head is 34 bytes and tail 2, so 2097152 - 36 =
  // 2097116 letters bring the body to exactly 2 MiB.
  std::string body = head + std::string(2 * 1024 * 1024 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(body.size(), 2097152u);
  HttpReply at_limit = post(body);
  EXPECT_EQ(at_limit.status, 200);
  // The extra byte goes inside the padding string, so the body remains valid JSON at 2097153 bytes
  // and its size is the sole reason for a refusal.
  body.insert(head.size(), "x");
  HttpReply over = post(body);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");
  expect_cors(over);
  // With "Expect: 100-continue" the refusal comes before the body is sent.
  HttpReply expect = curl_request("POST", url("/command"), {kJson, "Expect: 100-continue"}, &body);
  EXPECT_EQ(expect.status, 413);
  // The request at the limit counted once; the two larger ones added nothing.
  EXPECT_EQ(state(), R"({"status":"ok","active_overlay":null,"alerts_queued":1})");
}

TEST_F(ServerRoutes, ChunkedBodiesAreLimitedAndChecked) {
  // 3 chunks of 1 MiB: the limit is found while reading.
  std::string big =
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: 100000 is 1048576 bytes, so the limit is passed once the third
  // chunk comes in. No Content-Length announces the total beforehand.
  for (int i = 0; i < 3; ++i) big += "100000\r\n" + std::string(1024 * 1024, ' ') + "\r\n";
  big += "0\r\n\r\n";
  std::string reply = raw_exchange(port_, big);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 413 "));
  EXPECT_THAT(reply, HasSubstr("\r\n\r\nFailed to buffer the request body: length limit exceeded"));

  // "zz" is not a hexadecimal chunk size, so reading the body fails before any JSON parsing. The
  // answer shares its opening words with the 413 but has status 400, and the detail after the
  // colon is left open.
  const std::string bad =
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: "
      "chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n";
  reply = raw_exchange(port_, bad);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 400 "));
  EXPECT_THAT(reply, HasSubstr("\r\n\r\nFailed to buffer the request body: "));

  // 1b is 27, the byte length of the command that follows, so editing the command means changing
  // this number too.
  const std::string good =
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: "
      "chunked\r\nConnection: close\r\n\r\n"
      "1b\r\n{\"command\":\"alert:trigger\"}\r\n0\r\n\r\n";
  reply = raw_exchange(port_, good);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 "));
  EXPECT_THAT(reply, HasSubstr(R"({"success":true,"message":"Alert triggered"})"));
}

TEST_F(ServerRoutes, KeepAliveAndMalformedRequests) {
  // Two requests on one connection, the second pipelined behind the first.
  std::string reply = raw_exchange(port_,
                                   "GET /state HTTP/1.1\r\nHost: x\r\n\r\n"
                                   "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(reply, HasSubstr(R"("alerts_queued":0})"));
  EXPECT_THAT(reply, HasSubstr("<h1>Brevalon Local Server</h1>"));

  // Text that is no request line gets a 400, and a single header value of 32 KiB gets a 431
  // because the request head is too large.
  EXPECT_THAT(raw_exchange(port_, "NOT A REQUEST\r\n\r\n"), StartsWith("HTTP/1.1 400 "));
  std::string huge = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(32 * 1024, 'a') + "\r\n\r\n";
  EXPECT_THAT(raw_exchange(port_, huge), StartsWith("HTTP/1.1 431 "));
  // HTTP/1.0 closes after the answer unless asked to keep alive.
  reply = raw_exchange(port_, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(reply, HasSubstr("connection: close\r\n"));
}

// Reads one response (head and content-length body, or the head alone) from
// a kept-alive connection.
std::string read_response(int fd, bool head_only = false) {
  std::string out;
  char buf[4096];
  for (;;) {
    const auto end = out.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto cl = out.find("content-length: ");
      // A missing header gives npos, which is never below end, and a match inside the body lies
      // beyond end; both count as length 0. The offset 16 is the length of "content-length: ",
      // whose name is matched in lower case, and stoul stops at the carriage return. The result
      // may include bytes past this response if more had already arrived.
      const std::size_t length = cl < end && !head_only ? std::stoul(out.substr(cl + 16)) : 0;
      if (out.size() >= end + 4 + length) return out;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out + "<closed>";
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// A socket the server has read empty waits for what comes next: a peer that
// sends each request only after the previous answer, in pieces with pauses
// between them, is answered every time on the same connection.
TEST_F(ServerRoutes, RequestsInPiecesAfterPausesOnOneConnection) {
  const std::string body = R"({"command":"alert:trigger"})";
  const std::string post_head =
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  // The padding makes this request 3041 bytes long, so the later cut at 512 falls inside the X-Pad
  // value.
  const std::string big_get = "GET /state HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(3000, 'p') + "\r\n\r\n";
  struct Step {
    std::vector<std::string> pieces;  // each sent after a pause
    std::string answer;               // in the reply's body
  };
  // The splits cover a cut within the path, within a header name, between head and body, and
  // within the body. The two posts queue one alert each, which is why the requests after them
  // expect 2.
  const Step steps[] = {
      {{"GET /state HTTP/1.1\r\nHost: x\r\n\r\n"}, R"("alerts_queued":0})"},
      {{"GET /state HTTP/1.1\r\nHost: x\r\n\r\n"}, R"("alerts_queued":0})"},
      {{"GET /st", "ate HTTP/1.1\r\nHo", "st: x\r\n\r\n"}, R"("alerts_queued":0})"},
      {{post_head, body}, R"({"success":true,"message":"Alert triggered"})"},
      {{post_head + body.substr(0, 10), body.substr(10)}, R"({"success":true,"message":"Alert triggered"})"},
      {{big_get}, R"("alerts_queued":2})"},
      {{big_get.substr(0, 512), big_get.substr(512)}, R"("alerts_queued":2})"},
      {{"GET / HTTP/1.1\r\nHost: x\r\n\r\n"}, "<h1>Brevalon Local Server</h1>"},
  };
  const int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pieces.front().substr(0, 40));
    for (const std::string& piece : s.pieces) {
      // The pause comes before each piece, the first included, so the server has time to read what
      // was sent earlier and go back to waiting. Without it, neighbouring pieces could arrive
      // together and the case would not be exercised.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send_all(fd, piece);
    }
    const std::string reply = read_response(fd);
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(reply, HasSubstr(s.answer));
  }
  ::close(fd);
}

// A connection keeps the start of its last head for the next response with
// the same status, type and connection handling: every answer on a kept-alive
// connection is still the one a fresh connection gets for the same request.
TEST_F(ServerRoutes, AnswersOnAKeptConnectionAreThoseOfAFreshOne) {
  const std::string body = R"({"command":"alert:trigger"})";
  // Neighbouring requests differ in status, content type, method or HTTP version, so a head
  // carried over wrongly from the previous answer would show. Repeated GET /state lines cover
  // reuse as well as the return to an earlier kind of answer. The request with Connection: close
  // has to stay last, since it ends the shared connection.
  const std::string requests[] = {
      "GET /state HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /state HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
      "HEAD /state HTTP/1.1\r\nHost: x\r\n\r\n",
      "OPTIONS /state HTTP/1.1\r\nHost: x\r\nOrigin: http://a\r\nAccess-Control-Request-Method: GET\r\n\r\n",
      "GET /state HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
      "GET /state HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body,
      "GET /state HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /state HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
  };
  // The date may turn between the two answers.
  const auto comparable = [](const std::string& reply) {
    // Removes the whole Date line; everything else, including header order, has to be identical.
    return std::regex_replace(reply, std::regex("date: [^\r]*\r\n"), "");
  };
  const int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    send_all(fd, request);
    const std::string kept = read_response(fd, request.starts_with("HEAD "));
    // The fresh request is sent after the kept one has been answered, with no command between
    // them, so both GET /state answers show the same count. The POST runs on both connections,
    // which gives the 2 alerts expected at the end.
    EXPECT_EQ(comparable(kept), comparable(raw_request(port_, request)));
  }
  ::close(fd);
  EXPECT_EQ(state(), R"({"status":"ok","active_overlay":null,"alerts_queued":2})");
}

class AuthCallback : public ServerRoutes {
 protected:
  // The backend is flushed before the list is read, so that the check does not run ahead of events
  // still waiting there.
  std::vector<std::string> events() {
    app_->backend().flush();
    return app_->events("oauth-callback");
  }
  // Gives nothing if the file is missing, is not a JSON object or has no "token". Passing false to
  // parse turns a syntax error into a discarded value, which fails is_object(), instead of an
  // exception. The value is returned as stored, whatever its JSON type, so callers that need text
  // check is_string() first.
  std::optional<nlohmann::json> stored_token() {
    std::ifstream in(dirs_.data_dir() / "auth.dat");
    if (!in) return std::nullopt;
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("token")) return std::nullopt;
    return j["token"];
  }
};

TEST_F(AuthCallback, StoresShowsAnnouncesAndAnswersThePage) {
  HttpReply r = get("/auth/callback?token=abc");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.body.size(), 199u);
  // The literal is split after \x9F and \xBC because a hex escape takes in as many hex digits as
  // follow: the "e" of "en" and the "c" of "ckkehren" would otherwise become part of the escape.
  // Both special letters take two bytes in UTF-8, which counts towards the 199 above.
  EXPECT_EQ(
      r.body,
      "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:100px;\"><h1>Login erfolgreich!</h1>"
      "<p>Du kannst dieses Fenster schlie\xC3\x9F"
      "en und zur Brevalon App zur\xC3\xBC"
      "ckkehren.</p></body></html>");
  expect_cors(r);
  EXPECT_EQ(events(), std::vector<std::string>{R"({"token":"abc","twitch_username":null})"});
  auto main = app_->backend().window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->focus_count, 1);
  // Stored protected, never in the clear.
  const auto stored = stored_token();
  ASSERT_TRUE(stored && stored->is_string());
  EXPECT_TRUE(secrets::is_protected(stored->get<std::string>()));
  EXPECT_EQ(secrets::unprotect(stored->get<std::string>(), secrets::Purpose::LoginToken), "abc");
}

TEST_F(AuthCallback, QueryForms) {
  struct Case {
    std::string query;
    long status;
    std::string event_or_rejection;
  };
  // Decoding follows form rules: %2B becomes a plus sign and a bare plus becomes a space. The
  // invalid byte %FF turns into U+FFFD (EF BF BD), while the broken escape %zz stays as written.
  // Empty pairs and unknown keys are skipped, and a key without "=" counts as present with an
  // empty value. Key names are case-sensitive, and repeating either known key is an error.
  const Case cases[] = {
      {"?token=a%2Bb+c&twitch_username=x%2By+z", 200, R"({"token":"a+b c","twitch_username":"x+y z"})"},
      {"?token=&twitch_username=", 200, R"({"token":"","twitch_username":""})"},
      {"?token", 200, R"({"token":"","twitch_username":null})"},
      {"?&&token=t&&other=1&twitch_username=u&", 200, R"({"token":"t","twitch_username":"u"})"},
      {"?token=%FF%C3%A9%zz", 200, "{\"token\":\"\xEF\xBF\xBD\xC3\xA9%zz\",\"twitch_username\":null}"},
      {"", 400, "Failed to deserialize query string: missing field `token`"},
      {"?Token=abc", 400, "Failed to deserialize query string: missing field `token`"},
      {"?token=a&token=b", 400, "Failed to deserialize query string: duplicate field `token`"},
      {"?token=a&twitch_username=u&twitch_username=v", 400,
       "Failed to deserialize query string: duplicate field `twitch_username`"},
  };
  // The event list grows over the whole table, so this running count tells a new event from the
  // earlier ones.
  std::size_t expected_events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    HttpReply r = get("/auth/callback" + c.query);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      ++expected_events;
      // Waits until the new event is there; ASSERT stops the test otherwise, so back() below is
      // not called on an empty list or compared with an older event.
      ASSERT_TRUE(eventually([&] { return events().size() == expected_events; }));
      EXPECT_EQ(events().back(), c.event_or_rejection);
    } else {
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.body, c.event_or_rejection);
      EXPECT_EQ(events().size(), expected_events);
    }
  }
}

TEST_F(AuthCallback, RefusedQueryLeavesTheStoredTokenAlone) {
  ASSERT_EQ(get("/auth/callback?token=first").status, 200);
  const auto before = stored_token();
  ASSERT_TRUE(before);
  ASSERT_EQ(get("/auth/callback?token=a&token=b").status, 400);
  // Compares the stored values as they are in the file, without unprotecting them, so even a
  // rewrite under a different protected text would show.
  EXPECT_EQ(stored_token(), before);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(AuthCallback, AnUnwritableStoreIsAFailurePageAndTheStoredTokenStays) {
  ASSERT_EQ(get("/auth/callback?token=first").status, 200);
  const auto first = stored_token();
  ASSERT_TRUE(first);
  // The data directory becomes a file: "auth.dat" cannot be saved.
  const auto data = dirs_.data_dir();
  // Moving the directory aside keeps the first token's file intact for the restore below. With a
  // plain file at the old path, opening anything beneath it fails with ENOTDIR, which is error 20
  // on Linux.
  std::filesystem::rename(data, dirs_.root() / "data-away");
  UserDirs::write(data, "not a directory");

  HttpReply r = get("/auth/callback?token=second&twitch_username=me");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
  EXPECT_THAT(r.body, HasSubstr("<h1>Login fehlgeschlagen</h1>"));
  EXPECT_THAT(r.body, HasSubstr("Not a directory (os error 20)"));
  EXPECT_THAT(r.body, Not(HasSubstr("erfolgreich")));
  // The refused token must not be echoed in the failure page.
  EXPECT_THAT(r.body, Not(HasSubstr("second")));
  expect_cors(r);
  // Neither the open store nor, after the exit save, the file took the token.
  EXPECT_EQ(app_->text("get_token"), R"("first")");
  // The placeholder file has to go first, since a directory cannot be renamed onto a regular file.
  // The real directory must be back before the app is destroyed, or the exit save would have
  // nowhere to write and the last check would prove nothing.
  std::filesystem::remove(data);
  std::filesystem::rename(dirs_.root() / "data-away", data);
  // The stop runs on the app's own runtime, so it has to finish before the app is released. After
  // the reset app_ is null, and events() can no longer be used.
  app_->app().runtime().block_on(server::stop_local_server());
  app_.reset();  // the program ends: the exit save runs
  EXPECT_EQ(stored_token(), first);
}

TEST_F(AuthCallback, WithoutAMainWindowTheTokenIsStoredButNotAnnounced) {
  // The setting has to change before the close request, which would otherwise hide the window and
  // leave it in place.
  app_->state().shared_config->lock_blocking()->minimize_to_tray = false;  // closed, not hidden to the tray
  app_->backend().request_close("main");
  // The close is waited for, because a callback arriving while the window still exists would be
  // announced.
  ASSERT_TRUE(eventually([&] { return !app_->app().get_window("main"); }));
  HttpReply r = get("/auth/callback?token=abc");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(events().empty());
  // Checks that a token reached the file even though nothing was announced; its content is covered
  // by the first test of this fixture.
  EXPECT_TRUE(stored_token());
}

}  // namespace
}  // namespace brevalon::server_test
