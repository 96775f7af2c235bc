/*
 * Checks the HTTP client against a loopback server: reading heads and bodies, errors, and what
 * happens when a runtime or a client ends with work outstanding. Most tests await a request
 * through `block_on` and use the shared client, whose engine must outlast any single runtime. The
 * last test covers the lookup of standard reason phrases.
 */
#include "platform/http_client.hpp"
#include "support/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace brevalon;

using brevalon::testing::LoopbackHttpServer;

// Answers every request with the same bytes, after the given delay.
LoopbackHttpServer canned(const std::string& reply, std::chrono::milliseconds delay = {}) {
  return LoopbackHttpServer([reply](const std::string&) { return reply; }, delay);
}

TEST(HttpClient, ReadsHeadAndBody) {
  auto server = canned("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello");
  rt::Runtime runtime(2);
  http::Request req;
  req.url = server.url("/health");
  auto r = runtime.block_on(http::Client::shared().fetch(req));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->head.status, 503);
  EXPECT_EQ(r->head.reason, "Service Unavailable");
  EXPECT_EQ(r->body, "hello");
  bool found = false;
  for (const auto& h : r->head.headers) found = found || (h.name == "X-Test" && h.value == "yes");
  EXPECT_TRUE(found);
  ASSERT_EQ(server.requests().size(), 1u);
  // Searching back from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(server.requests()[0].rfind("GET /health HTTP/1.1", 0), 0u);
}

TEST(HttpClient, HeadOnlyDoesNotWaitForTheBody) {
  auto server = canned("HTTP/1.1 204 No Content\r\n\r\n");
  rt::Runtime runtime(2);
  http::Request req;
  req.url = server.url("/health");
  auto r = runtime.block_on(http::Client::shared().head(req));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 204);
}

TEST(HttpClient, TimeoutAndRefusedConnectionsAreErrors) {
  rt::Runtime runtime(2);
  {
    auto slow = canned("HTTP/1.1 200 OK\r\n\r\n", std::chrono::milliseconds(1500));
    http::Request req;
    req.url = slow.url("/health");
    // The server answers after 1500 ms, well past this limit of 200 ms.
    req.timeout = std::chrono::milliseconds(200);
    auto r = runtime.block_on(http::Client::shared().head(req));
    ASSERT_FALSE(r.ok());
    // Leaves out the first letter so that both "Timed out" and "timed out" match.
    EXPECT_NE(r.error().find("imed out"), std::string::npos) << r.error();
  }
  http::Request req;
  req.url = "http://127.0.0.1:1/";
  auto r = runtime.block_on(http::Client::shared().head(req));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

// Awaits a head and says whether the task ever went on.
rt::Task<void> await_head(std::string url, std::shared_ptr<std::atomic<bool>> resumed) {
  // The url comes in by value because the coroutine can outlive the expression that started it;
  // `resumed` is shared for the same reason.
  http::Request req;
  req.url = std::move(url);
  (void)co_await http::Client::shared().head(req);
  resumed->store(true);
}

TEST(HttpClient, AnAnswerThatComesAfterItsRuntimeEndedReachesNothing) {
  std::promise<void> arrived, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> requests{0};
  LoopbackHttpServer server([&](const std::string&) -> std::optional<std::string> {
    // Only the first request is held back. Later ones are answered at once, so the request to
    // /next does not depend on the gate.
    if (requests++ == 0) {
      arrived.set_value();
      released.wait();
    }
    return std::string("HTTP/1.1 204 No Content\r\n\r\n");
  });
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  {
    rt::Runtime runtime(2);
    runtime.spawn(await_head(server.url("/held"), resumed));
    // The request must have reached the server before the runtime ends, or there would be no late
    // answer to test.
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }  // the runtime ends while its task waits for the answer
  release.set_value();
  // The answer has nowhere to go; the engine goes on serving others.
  rt::Runtime next(2);
  http::Request req;
  req.url = server.url("/next");
  auto r = next.block_on(http::Client::shared().head(req));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 204);
  // Still false, because the waiting task ended with its runtime and the late answer did not
  // resume it.
  EXPECT_FALSE(resumed->load());
}

TEST(HttpClient, AClientEndsWithOperationsStillQueued) {
  // An operation queued just before the end, so the engine may see both at once.
  for (int round = 0; round < 200; ++round) {
    auto ended = std::make_shared<std::promise<void>>();
    auto future = ended->get_future();
    // The client is destroyed on a detached thread, so a destructor that hangs makes the wait
    // below time out instead of blocking the test. The promise is shared because that thread may
    // outlive the round.
    std::thread([ended] {
      {
        http::Client client;
        client.cancel(1);
      }
      ended->set_value();
    }).detach();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the engine slept through its end in round " << round;
  }
}

TEST(HttpClient, CanonicalReasons) {
  EXPECT_EQ(http::canonical_reason(503), "Service Unavailable");
  EXPECT_EQ(http::canonical_reason(204), "No Content");
  // A code without a standard phrase gives an empty text, not an error.
  EXPECT_EQ(http::canonical_reason(599), "");
}

}  // namespace
