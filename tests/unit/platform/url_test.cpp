#include "platform/url.hpp"
#include "platform/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace {

namespace url = brevalon::url;

struct Components {
  std::string input;
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
  bool opaque = false;
};

// The login-callback examples: scheme, host and path after parsing.
TEST(UrlParse, AppSchemeComponents) {
  const std::vector<Components> cases = {
      {"brevlon:/auth/callback", "brevlon", std::nullopt, "/auth/callback"},
      {"brevlon:///auth/callback", "brevlon", "", "/auth/callback"},
      {"brevlon://anyhost/auth/callback", "brevlon", "anyhost", "/auth/callback"},
      {"BREVLON:/auth/callback", "brevlon", std::nullopt, "/auth/callback"},
      {"brevlon:/auth/x/../callback", "brevlon", std::nullopt, "/auth/callback"},
      {"brevlon://auth/callback", "brevlon", "auth", "/callback"},
      {"brevlon:auth/callback", "brevlon", std::nullopt, "auth/callback", true},
      {"brevlon:/auth/callback/", "brevlon", std::nullopt, "/auth/callback/"},
      {"brevlon:/Auth/Callback", "brevlon", std::nullopt, "/Auth/Callback"},
      {"brevlon:/auth/%63allback", "brevlon", std::nullopt, "/auth/%63allback"},
      {"otherscheme:/auth/callback", "otherscheme", std::nullopt, "/auth/callback"},
      {"brevlon://AnyHost/auth/callback", "brevlon", "AnyHost", "/auth/callback"},  // opaque host: case kept
      {"brevlon:/auth/%2e%2E/x/./callback", "brevlon", std::nullopt, "/x/callback"},
      {"brevlon:/auth/callback?token=a#b", "brevlon", std::nullopt, "/auth/callback"},
      {"brevlon:", "brevlon", std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    auto u = url::parse(c.input);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->scheme, c.scheme) << c.input;
    EXPECT_EQ(u->host, c.host) << c.input;
    EXPECT_EQ(u->path(), c.path) << c.input;
    EXPECT_EQ(u->opaque_path, c.opaque) << c.input;
  }
}

TEST(UrlParse, Serialisation) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  brevlon:/a\tb\n/c \r\n", "brevlon:/ab/c"},
      {"brevlon:/a/./b/.", "brevlon:/a/b/"},
      {"brevlon:/a/b/..", "brevlon:/a/"},
      {"brevlon:/../../a", "brevlon:/a"},
      {"brevlon:/.//x", "brevlon:/.//x"},
      {"brevlon:/a b?x y\"#z w`", "brevlon:/a%20b?x%20y%22#z%20w%60"},
      {"brevlon:/%zz/{}?'", "brevlon:/%zz/%7B%7D?'"},
      {"brevlon:/\xc3\xa4?\xc3\xa4#\xc3\xa4", "brevlon:/%C3%A4?%C3%A4#%C3%A4"},
      {"brevlon:a b\x01"
       "c\x7f",
       "brevlon:a b%01c%7F"},
      {"brevlon://\xc3\xa4/", "brevlon://%C3%A4/"},
      {"brevlon://user:pa:ss@host:8080/p", "brevlon://user:pa%3Ass@host:8080/p"},
      {"brevlon://a@b@host/", "brevlon://a%40b@host/"},
      {"brevlon://host:0080", "brevlon://host:80"},
      {"brevlon://host:/x", "brevlon://host/x"},
      {"brevlon://[::1]:80/", "brevlon://[::1]:80/"},
      {"HTTP://EXAMPLE.com:80/a/../b?q'#f", "http://example.com/b?q%27#f"},
      {"https://ex%41mple.com:443", "https://example.com/"},
      {"http:example.com\\a\\b", "http://example.com/a/b"},
      {"wss://x:444/", "wss://x:444/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://[1:0:0:0:0:0:0:1]/", "http://[1::1]/"},
      {"http://[0:0:1:0:0:0:0:0]/", "http://[0:0:1::]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"file:///C|/x/../..", "file:///C:/"},
      {"file://localhost/etc", "file:///etc"},
      {"file:/x", "file:///x"},
      {"a:", "a:"},
  };
  for (const auto& [in, href] : cases) {
    auto u = url::parse(in);
    ASSERT_TRUE(u) << in;
    EXPECT_EQ(u->href(), href) << in;
  }
}

TEST(UrlParse, Failures) {
  const std::vector<std::string> cases = {
      "",
      "   ",
      "no-colon",
      "1abc:/x",
      ":/x",
      "/auth/callback",
      "brevlon://h:65536/",
      "brevlon://h:99999999999999999999/",
      "brevlon://h:8a/",
      "brevlon://a b/",
      "brevlon://a<b/",
      "brevlon://a^b/",
      "brevlon://user@/",
      "brevlon://[::1/",
      "brevlon://[:::]/",
      "http://",
      "http:///",
      "http://user@/",
      "http://1.2.3.4.5/",
      "http://256.1.1.1/",
      "http://1.2.3.09/",
      "http://%00/",
      "http://a%25b/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1::2::3]/",
      "http://[::1.2.3]/",
      "http://[::1.2.3.256]/",
      "https://\xc3\xa4.de/",
      "file://h:80/",
  };
  for (const auto& c : cases) EXPECT_FALSE(url::parse(c)) << c;
}

TEST(UrlParse, UserinfoPortAndParts) {
  auto u = url::parse("brevlon://me:secret@host:8990/auth/callback?token=t#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->username, "me");
  EXPECT_EQ(u->password, "secret");
  EXPECT_EQ(u->port, 8990);
  EXPECT_EQ(u->query, "token=t");
  EXPECT_EQ(u->fragment, "frag");
  auto none = url::parse("brevlon:/x");
  EXPECT_FALSE(none->query);
  EXPECT_FALSE(none->fragment);
  auto empty = url::parse("brevlon:/x?#");
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
}

TEST(FormUrlencoded, Pairs) {
  using P = brevalon::form::Pairs;
  const std::vector<std::pair<std::string, P>> cases = {
      {"", {}},
      {"token=a%2Bb+c&twitch_username=x", {{"token", "a+b c"}, {"twitch_username", "x"}}},
      {"a&&b=&=c&d=e=f&", {{"a", ""}, {"b", ""}, {"", "c"}, {"d", "e=f"}}},
      {"%zz=%4&%=%%41", {{"%zz", "%4"}, {"%", "%A"}}},
      {"x=%C3%A4&%74oken=1", {{"x", "\xc3\xa4"}, {"token", "1"}}},
      {"x=%FF&y=a%E2%82", {{"x", "\xef\xbf\xbd"}, {"y", "a\xef\xbf\xbd"}}},
      {"x=%00", {{"x", std::string(1, '\0')}}},
  };
  for (const auto& [in, pairs] : cases) EXPECT_EQ(brevalon::form::parse(in), pairs) << in;
}

}  // namespace
