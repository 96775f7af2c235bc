// The HTTP client against a real TLS server on loopback.
#include "integration/support/https_test_server.hpp"
#include "platform/http_client.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brevalon;

// A server that drops every connection after one answer (as a backend drops idle
// keep-alive connections between health checks): each request opens a new TLS
// connection, and the client resumes its earlier session there instead of
// verifying the certificate chain again.
TEST(HttpClientTls, NewConnectionsResumeTheSession) {
  test::HttpsTestServer server([](const test::SeenRequest&) {
    return test::TestResponse{200, {{"Connection", "close"}}, "ok"};
  });
  http::Client client;
  client.set_extra_ca_file(test::TestCerts::get().ca.string());
  rt::Runtime runtime(1);
  for (int i = 0; i < 3; ++i) {
    http::Request req;
    req.url = server.base() + "/health";
    auto r = runtime.block_on(client.fetch(req));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->body, "ok");
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].resumed_session);
  EXPECT_TRUE(seen[1].resumed_session);
  EXPECT_TRUE(seen[2].resumed_session);
}

}  // namespace
