// The grant check on the shell's routing, as any page transport reaches it.
#include "integration/support/service_shell.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/services/http_fetch.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;
using test::From;

// The origin given to the shell's configuration; the fetch rows below are allowed or refused by
// comparison with it.
constexpr const char* kBackend = "https://api.brevalon.app";

class AccessGrantsTest : public ::testing::Test {
 protected:
  // Declared before shell_, so the test's folders are in place when the shell and its file store
  // are built, and outlast them.
  UserDirs dirs_;
  test::ServiceShell shell_{test::test_config(kBackend), [](shell::ShellBuilder& b) {
                              b.plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>())
                                  .plugin(std::make_shared<shell::HttpFetchBridge>())
                                  .invoke_handler([](shell::Invocation& inv) {
                                    // False tells the shell that this handler did not take the
                                    // command; only get_config is answered here.
                                    if (inv.command != "get_config") return false;
                                    inv.responder->resolve(R"({"answered":true})");
                                    return true;
                                  });
                            }};
};

// Builds the nested arguments of a fetch command. headers is an explicit empty array, because
// empty braces would not give a JSON array.
nlohmann::json fetch_args(const std::string& url) {
  return {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}}}};
}

// Runs each row through the shell and compares the exact error text, which tells which check
// refused the call. The rows also fix the order of the checks: splash asking for an address within
// the scope still gets the ACL error, so the grant is decided before the URL.
TEST_F(AccessGrantsTest, DecidesByKeyWindowOriginAndUrl) {
  // foreign has the same window label and number as main_app and differs only in its origin, so
  // its refusals can come only from that.
  const From main_app{"main", true, 1}, splash{"splash", true, 2}, foreign{"main", false, 1};
  // NotAvailable means that the grant check let the command through but nothing in this shell
  // answers it. A key without a grant, such as plugin:nosuch|thing, stops earlier with Acl.
  enum class Want { Allowed, Acl, Scope, NotAvailable };
  struct Case {
    std::string key;
    From from;
    std::string url;  // for fetch
    Want want;
  };
  const std::string backend = kBackend;
  // Scheme, host and port must all match: 443 is the default port of https and host names ignore
  // case, so those rows pass, while 8443 and plain http do not. In an address the host follows the
  // "@", so the row with evil.example names another host; the x:y row is refused although its host
  // matches.
  const std::vector<Case> cases = {
      {"plugin:http|fetch", main_app, backend + "/api/projects", Want::Allowed},
      {"plugin:http|fetch", main_app, "https://api.brevalon.app:443/x", Want::Allowed},
      {"plugin:http|fetch", main_app, "https://API.BREVALON.APP/health", Want::Allowed},
      {"plugin:http|fetch", main_app, "https://other.example/api", Want::Scope},
      {"plugin:http|fetch", main_app, "http://api.brevalon.app/api", Want::Scope},
      {"plugin:http|fetch", main_app, "https://api.brevalon.app:8443/api", Want::Scope},
      {"plugin:http|fetch", main_app, "https://api.brevalon.app@evil.example/api", Want::Scope},
      {"plugin:http|fetch", main_app, "https://x:y@api.brevalon.app/api", Want::Scope},
      {"plugin:http|fetch", main_app, "https://api.brevalon.app.evil.example/", Want::Scope},
      {"plugin:http|fetch", splash, backend + "/api/projects", Want::Acl},
      {"plugin:http|fetch", foreign, backend + "/api/projects", Want::Acl},
      {"plugin:store|get", main_app, "", Want::Allowed},
      {"plugin:store|get", splash, "", Want::Acl},
      {"plugin:store|reset", main_app, "", Want::Acl},
      {"plugin:store|entries", main_app, "", Want::Acl},
      {"plugin:shell|execute", main_app, "", Want::Acl},
      {"plugin:deep-link|register", main_app, "", Want::Acl},
      {"plugin:nosuch|thing", main_app, "", Want::Acl},
      {"plugin:app|version", main_app, "", Want::NotAvailable},
      {"plugin:window|title", main_app, "", Want::NotAvailable},
      {"get_config", main_app, "", Want::Allowed},
      {"get_config", foreign, "", Want::Acl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " from " + c.from.window + (c.from.app_origin ? "" : " (other origin)") + " " + c.url);
    // Rows without a URL get a path and a key, the arguments a store command reads.
    nlohmann::json args = c.url.empty() ? nlohmann::json{{"path", "config.bin"}, {"key", "k"}} : fetch_args(c.url);
    test::Reply r = shell_.call(c.key, args, c.from);
    switch (c.want) {
      case Want::Allowed: EXPECT_TRUE(r.ok) << r.error; break;
      case Want::Acl: EXPECT_EQ(r.error, "Command " + c.key + " not allowed by ACL"); break;
      // The message repeats the URL as the page sent it, including any user part or port.
      case Want::Scope: EXPECT_EQ(r.error, "url not allowed on the configured scope: " + c.url); break;
      case Want::NotAvailable: EXPECT_EQ(r.error, "Command " + c.key + " is not available in this application"); break;
    }
  }
}

}  // namespace
