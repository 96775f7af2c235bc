/*
 * Checks which commands a window may call and which addresses those commands may reach. The
 * manifest turns a backend origin into grant tables keyed by command, check_grant looks up a
 * command for a window and an origin and collects the scopes of the grant, and scopes_allow then
 * tests a parsed address against such scopes. The tests pin the table contents first, then the
 * lookup, then address matching and redirect resolution. Each test builds its own tables or
 * scopes, so they can run in any order.
 */
#include "manifest/app_manifest.hpp"
#include "shell/acl.hpp"
#include "shell/url_scope.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brevalon;

TEST(GrantTables, HoldTheCapabilityOfTheMainWindowOnly) {
  const shell::GrantTables t = manifest::build_grant_tables("https://api.brevalon.app");
  std::size_t records = 0;
  int scoped = 0;
  for (const auto& [key, list] : t.grants) {
    // Searching backwards from position 0 can match at index 0 alone, so this is a prefix test.
    EXPECT_EQ(key.rfind("plugin:", 0), 0u) << key;
    records += list.size();
    for (const auto& r : list) {
      EXPECT_EQ(r.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(r.webviews.empty()) << key;
      EXPECT_TRUE(r.local_origin) << key;
      // A record's scope is optional; when present it is a key into t.scopes, here 1, the same
      // entry read with at(1) below.
      if (r.scope) {
        ++scoped;
        EXPECT_EQ(key, "plugin:http|fetch");
        EXPECT_EQ(*r.scope, 1);
      }
    }
  }
  EXPECT_EQ(t.grants.size(), 126u);
  // There are more records than keys because one command can be granted by several records: fetch
  // has two, and as scoped is 1, just one of them carries a scope.
  EXPECT_EQ(records, 179u);
  EXPECT_EQ(scoped, 1);
  ASSERT_EQ(t.scopes.size(), 1u);
  // Stops the test here if the list is empty, since allow[0] on the next line would read past its
  // end.
  ASSERT_EQ(t.scopes.at(1).allow.size(), 1u);
  EXPECT_EQ(t.scopes.at(1).allow[0].dump(), R"({"url":"https://api.brevalon.app/*"})");
  EXPECT_TRUE(t.scopes.at(1).deny.empty());
  EXPECT_EQ(t.grants.at("plugin:http|fetch").size(), 2u);
  EXPECT_EQ(t.grants.at("plugin:window|title").size(), 2u);
  EXPECT_EQ(t.grants.at("plugin:window|close").size(), 1u);
  for (const char* absent : {"plugin:store|reset", "plugin:store|entries", "plugin:store|length", "plugin:store|reload",
                             "plugin:store|get_store", "plugin:deep-link|register", "plugin:deep-link|unregister",
                             "plugin:deep-link|is_registered", "plugin:shell|execute", "plugin:shell|spawn",
                             "plugin:vault|create_client", "get_config"})
    EXPECT_FALSE(t.grants.contains(absent)) << absent;
}

TEST(GrantCheck, MatchesWindowAndOriginAndCollectsScopes) {
  const shell::GrantTables t = manifest::build_grant_tables("https://api.brevalon.app");
  struct Case {
    std::string key, window;
    bool app_origin, allowed;
    std::size_t scopes;
  };
  // Fetch from main matches two records but yields one scope, because the other record has none.
  // Store get is allowed with zero scopes, so an empty scope list does not mean refusal; callers
  // must read the allowed flag. The window name "mainx" shows that names are compared whole, not
  // by prefix.
  for (const Case& c :
       {Case{"plugin:http|fetch", "main", true, true, 1}, Case{"plugin:http|fetch", "splash", true, false, 0},
        Case{"plugin:http|fetch", "main", false, false, 0}, Case{"plugin:store|get", "main", true, true, 0},
        Case{"plugin:store|reset", "main", true, false, 0}, Case{"plugin:app|version", "main", true, true, 0},
        Case{"plugin:app|version", "mainx", true, false, 0}}) {
    auto d = shell::check_grant(t, c.key, c.window, c.app_origin);
    EXPECT_EQ(d.allowed, c.allowed) << c.key << " " << c.window;
    EXPECT_EQ(d.scopes.size(), c.scopes) << c.key;
  }
  EXPECT_EQ(shell::acl_refusal("plugin:store|reset"), "Command plugin:store|reset not allowed by ACL");
}

TEST(UrlScope, BackendScopeAllowsOnlyItsOriginOnTheDefaultPort) {
  shell::ScopeEntry scope;
  scope.allow.push_back({{"url", "https://api.brevalon.app/*"}});
  // Holds plain pointers, so the scope entry must outlive this vector.
  const std::vector<const shell::ScopeEntry*> scopes{&scope};
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const Case& c : {
           Case{"https://api.brevalon.app/api/projects?x=1", true},
           Case{"https://api.brevalon.app", true},
           Case{"https://api.brevalon.app:443/x", true},
           Case{"https://API.Brevalon.APP/x", true},
           Case{"HTTPS://api.brevalon.app/x", true},
           Case{"https://api.brevalon.app/a/../b#frag", true},
           Case{"http://api.brevalon.app/x", false},
           Case{"https://api.brevalon.app:8443/x", false},
           Case{"https://other.example/x", false},
           Case{"https://api.brevalon.app.evil.example/x", false},
           Case{"https://evil.example/?next=https://api.brevalon.app/", false},
           Case{"https://api.brevalon.app@evil.example/x", false},
           Case{"https://user:pw@api.brevalon.app/x", false},
           Case{"https://evil.example#@api.brevalon.app/", false},
           Case{"https://evil.example\\@api.brevalon.app/", false},
           Case{"ftp://api.brevalon.app/x", false},
           Case{"/relative/path", false},
           Case{"https://api.brevalon.app./x", false},
       }) {
    auto url = shell::parse_web_url(c.url);
    // An address that does not parse, such as a relative path, counts as refused, and the check
    // keeps the empty result from being dereferenced.
    const bool allowed = url && shell::scopes_allow(scopes, *url);
    EXPECT_EQ(allowed, c.allowed) << c.url;
  }
  EXPECT_EQ(shell::scope_refusal("https://x/"), "url not allowed on the configured scope: https://x/");
}

TEST(UrlScope, DenyWinsAndPatternsCarryPortsAndWildcards) {
  shell::ScopeEntry scope;
  scope.allow.push_back({{"url", "https://*.brevalon.app/*"}});
  scope.allow.push_back({{"url", "https://localhost:8443/api/*"}});
  scope.deny.push_back({{"url", "https://admin.brevalon.app/*"}});
  const std::vector<const shell::ScopeEntry*> scopes{&scope};
  auto allowed = [&](const std::string& u) {
    auto url = shell::parse_web_url(u);
    return url && shell::scopes_allow(scopes, *url);
  };
  EXPECT_TRUE(allowed("https://cdn.brevalon.app/a"));
  // The host matches both the wildcard allow entry and the deny entry, and the deny entry decides.
  EXPECT_FALSE(allowed("https://admin.brevalon.app/a"));
  EXPECT_TRUE(allowed("https://localhost:8443/api/x"));
  EXPECT_FALSE(allowed("https://localhost:8443/other"));
  // Without a port the address means 443, which the pattern for 8443 does not cover.
  EXPECT_FALSE(allowed("https://localhost/api/x"));
  // With no scopes at all nothing is allowed, so a missing scope never widens access.
  EXPECT_FALSE(shell::scopes_allow({}, *shell::parse_web_url("https://cdn.brevalon.app/")));
}

TEST(UrlScope, RedirectTargetsResolveAgainstTheAnsweringAddress) {
  auto base = shell::parse_web_url("https://api.brevalon.app/a/b?q=1");
  ASSERT_TRUE(base);
  // A relative target replaces the last path segment and drops the base's query: /a/b?q=1 with c
  // gives /a/c.
  EXPECT_EQ(shell::resolve_web_url(*base, "c")->href, "https://api.brevalon.app/a/c");
  EXPECT_EQ(shell::resolve_web_url(*base, "/x?y=2")->href, "https://api.brevalon.app/x?y=2");
  auto other = shell::resolve_web_url(*base, "https://Other.example:444/z");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->host, "other.example");
  EXPECT_EQ(other->port, 444);
  EXPECT_FALSE(shell::same_origin(*base, *other));
  EXPECT_TRUE(shell::same_origin(*base, *shell::parse_web_url("https://api.brevalon.app:443/")));
}

}  // namespace
