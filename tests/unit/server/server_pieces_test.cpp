// Small pieces of the local server: the /health time text, the login
// callback's query, the JSON media types and the WebSocket frame watcher.
#include "server/auth_callback.hpp"
#include "server/routes.hpp"
#include "server/web.hpp"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

namespace brevalon::server {
namespace {

// The fraction has 0, 3, 6 or 9 digits, the fewest of these that lose nothing. 123450 microseconds
// need six, so the last zero stays: ".123450".
TEST(Rfc3339, FractionDigitsFollowThePrecision) {
  using namespace std::chrono;
  const sys_seconds noon = sys_days{year{2024} / 3 / 5} + hours{12};
  struct Case {
    nanoseconds frac;
    const char* text;
  };
  const Case cases[] = {
      {nanoseconds{0}, "2024-03-05T12:00:00+00:00"},
      {milliseconds{500}, "2024-03-05T12:00:00.500+00:00"},
      {milliseconds{1}, "2024-03-05T12:00:00.001+00:00"},
      {microseconds{1}, "2024-03-05T12:00:00.000001+00:00"},
      {microseconds{123450}, "2024-03-05T12:00:00.123450+00:00"},
      {nanoseconds{1}, "2024-03-05T12:00:00.000000001+00:00"},
      {nanoseconds{999999999}, "2024-03-05T12:00:00.999999999+00:00"},
  };
  for (const Case& c : cases) {
    // Adding nanoseconds gives a nanosecond time point, and the cast brings it to the clock's own
    // tick. The one-nanosecond cases hold only where that tick is a nanosecond.
    const auto t = time_point_cast<system_clock::duration>(noon + c.frac);
    EXPECT_EQ(rfc3339_utc(t), c.text);
  }
  EXPECT_EQ(rfc3339_utc(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
  // Calendar edges: a leap day, the last nanosecond of a year, and before 1970.
  EXPECT_EQ(rfc3339_utc(sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59}),
            "2024-02-29T23:59:59+00:00");
  EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(sys_days{year{2027} / 1 / 1} - nanoseconds{1})),
            "2026-12-31T23:59:59.999999999+00:00");
  // Half a second before 1970 is -500 ms. The whole seconds must be rounded down to -1, leaving
  // +500 ms; rounding towards zero would leave a negative fraction.
  EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(sys_days{year{1970} / 1 / 1} - milliseconds{500})),
            "1969-12-31T23:59:59.500+00:00");
}

// Unknown names are ignored even when repeated, and the username may be missing. The token is
// required.
TEST(AuthCallbackQuery, NamesAreExactAndUnique) {
  auto q = read_auth_callback_query("twitch_username=u&token=t&other=1&other=2");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->token, "t");
  EXPECT_EQ(q->twitch_username, "u");
  EXPECT_FALSE(read_auth_callback_query("token=t")->twitch_username.has_value());
  // Repetition is found in reading order, before a missing token.
  EXPECT_EQ(read_auth_callback_query("twitch_username=a&twitch_username=b").error(),
            "duplicate field `twitch_username`");
  // %65 is "e", so names are compared after decoding and both of these are "token".
  EXPECT_EQ(read_auth_callback_query("tok%65n=a&token=b").error(), "duplicate field `token`");
  // Names are case-sensitive: "TOKEN" counts as an unknown name, which leaves the token missing.
  EXPECT_EQ(read_auth_callback_query("TOKEN=a").error(), "missing field `token`");
}

// Case, outer spaces and parameters don't matter. A "+json" ending needs a name before it, and
// JSON named in a parameter doesn't count.
TEST(JsonMediaType, MainTypeApplicationWithJsonOrPlusJson) {
  for (const char* yes : {"application/json", "application/json; charset=utf-8", "APPLICATION/JSON",
                          "application/ld+json", " application/json ;x=y"})
    EXPECT_TRUE(web::is_json_content_type(yes)) << yes;
  for (const char* no : {"", "text/json", "application/jsonp", "application/+json", "application", "json",
                         "application/x-www-form-urlencoded", "text/plain; application/json"})
    EXPECT_FALSE(web::is_json_content_type(no)) << no;
}

// Frame headers as a client sends them (masked).
std::string frame_header(std::uint64_t len) {
  // 0x81 marks a final text frame. In the next byte, 0x80 says that the frame is masked and the
  // low seven bits give the length.
  std::string h(1, '\x81');
  // Lengths under 126 fit in those seven bits. 126 announces two more length bytes and 127 eight
  // more, high byte first: 1000 is 0x03E8 and gives FE 03 E8.
  if (len < 126) {
    h += static_cast<char>(0x80 | len);
  } else if (len <= 0xFFFF) {
    h += static_cast<char>(0x80 | 126);
    h += static_cast<char>(len >> 8);
    h += static_cast<char>(len & 0xFF);
  } else {
    h += static_cast<char>(0x80 | 127);
    for (int k = 7; k >= 0; --k) h += static_cast<char>((len >> (8 * k)) & 0xFF);
  }
  return h + std::string(4, '\0');  // mask key
}

TEST(FrameGuard, LetsFramesUpToTheLimitThroughAndStopsAtTheFirstLargerOne) {
  // The context is only there to construct the sockets. It is never run, as the test hands bytes
  // straight to inspect.
  boost::asio::io_context io;
  web::FrameGuard<web::tcp::socket> guard(web::tcp::socket(io), 1000);
  const std::string small = frame_header(5) + "hello";
  // The limit applies to the payload without its header, and a payload of exactly 1000 bytes is
  // still within it.
  const std::string limit = frame_header(1000) + std::string(1000, 'x');
  const std::string empty = frame_header(0);
  std::string stream = small + limit + empty;
  // Byte by byte: header bytes split across reads.
  for (char c : stream) EXPECT_EQ(guard.inspect(boost::asio::buffer(&c, 1), 1), 1u);
  EXPECT_FALSE(guard.tripped());
  // Whole frames followed by an oversized header: only the frames before it pass.
  const std::string chunk = small + frame_header(1001);
  // inspect returns how many of the bytes may pass. The small frame is 6 + 5 = 11 bytes, so 11
  // pass and nothing of the oversized frame does, not even its header.
  EXPECT_EQ(guard.inspect(boost::asio::buffer(chunk), chunk.size()), small.size());
  EXPECT_TRUE(guard.tripped());

  web::FrameGuard<web::tcp::socket> split(web::tcp::socket(io), 70000);
  const std::string big = frame_header(70001);
  // This header is 14 bytes: 2 fixed, 8 of length and 4 of mask key. The first 5 end inside the
  // length, so the guard can't judge yet and lets them pass.
  EXPECT_EQ(split.inspect(boost::asio::buffer(big.data(), 5), 5), 5u);
  // The rest completes the length, 70001, one over the limit. None of these bytes pass, so the
  // guard must have kept the partial length from the read before.
  EXPECT_EQ(split.inspect(boost::asio::buffer(big.data() + 5, big.size() - 5), big.size() - 5), 0u);
  EXPECT_TRUE(split.tripped());
}

}  // namespace
}  // namespace brevalon::server
