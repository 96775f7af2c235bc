// The start-up tasks: the backend health check against a scripted local
// backend, and the launch of the local server on its fixed port 8990.
#include "lib/startup_tasks.hpp"
#include "integration/server/server_test_support.hpp"
#include "support/loopback_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace brevalon::server_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A backend that answers its connections in turn with scripted replies: a
// raw HTTP response, "" to close without a word, or "hang" to say nothing.
class ScriptedBackend {
 public:
  explicit ScriptedBackend(std::vector<std::string> replies)
      : replies_(replies.begin(), replies.end()), server_([this](const std::string&) -> std::optional<std::string> {
          if (replies_.empty()) return "";
          std::string reply = replies_.front();
          replies_.pop_front();
          if (reply == "hang") return std::nullopt;
          return reply;
        }) {}
  std::string url() const { return server_.url("/health"); }
  std::vector<std::string> requests() const { return server_.requests(); }

 private:
  std::deque<std::string> replies_;  // only the server's thread takes from it
  testing::LoopbackHttpServer server_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

class HealthCheck : public ::testing::Test {
 protected:
  // Runs the check to its end and returns what it printed.
  std::string run_check(const std::string& url) {
    HealthCheckSettings settings;
    settings.url = url;
    settings.request_timeout = std::chrono::milliseconds(300);
    settings.retry_delay = std::chrono::milliseconds(20);
    const shell::AppHandle app = app_.app();
    ::testing::internal::CaptureStdout();
    app.runtime().block_on(check_backend_health_with(app, settings));
    app_.backend().flush();
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> ready() { return app_.events("backend-ready"); }

  UserDirs dirs_;
  RunningProgram app_{ProgramOptions::without_start_up(default_desktop_config())};
};

TEST_F(HealthCheck, RetriesUntilA2xxThenRevealsTheMainWindowOnce) {
  ScriptedBackend backend({"hang", "", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n",
                           "HTTP/1.1 599 Whatever\r\nContent-Length: 0\r\n\r\n",
                           "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
                           "HTTP/1.1 204 No Content\r\n\r\n"});
  const auto main_before = app_.backend().window("main");
  ASSERT_TRUE(main_before);
  EXPECT_FALSE(main_before->visible);

  const std::string out = run_check(backend.url());
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_THAT(lines[0], MatchesRegex(R"(\[DEBUG NATIVE\] Backend not reachable: .*timed out.*, retrying in 3s\.\.\.)"));
  EXPECT_THAT(lines[1], MatchesRegex(R"(\[DEBUG NATIVE\] Backend not reachable: .+, retrying in 3s\.\.\.)"));
  EXPECT_EQ(lines[2], "[DEBUG NATIVE] Backend returned status: 503 Service Unavailable, retrying...");
  EXPECT_EQ(lines[3], "[DEBUG NATIVE] Backend returned status: 599 <unknown status code>, retrying...");
  EXPECT_EQ(lines[4], "[DEBUG NATIVE] Backend returned status: 302 Found, retrying...");
  EXPECT_EQ(lines[5], "[DEBUG NATIVE] Backend reachable, showing main window");
  EXPECT_THAT(backend.requests(), ::testing::Each(::testing::StartsWith("GET /health HTTP/1.1\r\n")));

  const auto splash = app_.backend().window("splash");
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->destroyed);
  const auto main = app_.backend().window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->focus_count, 1);
  EXPECT_THAT(ready(), ElementsAre("\"\""));
  // From the third failure on the pages hear of each one (the splash says so).
  EXPECT_THAT(app_.events("backend-unreachable"),
              ElementsAre("{\"failures\":3}", "{\"failures\":4}", "{\"failures\":5}"));
}

TEST_F(HealthCheck, WithoutAMainWindowOnlyTheSplashCloses) {
  app_.state().shared_config->lock_blocking()->minimize_to_tray = false;  // closed, not hidden to the tray
  app_.backend().request_close("main");
  ASSERT_TRUE(eventually([&] { return !app_.app().get_window("main"); }));
  ScriptedBackend backend({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  EXPECT_EQ(run_check(backend.url()), "[DEBUG NATIVE] Backend reachable, showing main window\n");
  EXPECT_TRUE(app_.backend().window("splash")->destroyed);
  EXPECT_TRUE(ready().empty());
}

TEST(HealthCheckSettings, TheProgramUsesTheBuiltInBackendAndFixedTimes) {
  const HealthCheckSettings s = default_health_check_settings();
  EXPECT_THAT(s.url, MatchesRegex(R"(https://[^/]+/health)"));
  EXPECT_EQ(s.request_timeout, std::chrono::seconds(5));
  EXPECT_EQ(s.retry_delay, std::chrono::seconds(3));
}

// Port 8990 is the point here: the launch has no other port. Another program
// on this machine may hold it; then only the failure half can run.
TEST(LaunchLocalServer, OnPort8990ReportsAndRecords) {
  UserDirs dirs;
  RunningProgram app(ProgramOptions::without_start_up(default_desktop_config()));
  const shell::AppHandle handle = app.app();
  // Failure: the port is held (by us, or already by someone else).
  const int holder = listen_loopback(8990, 4);
  const bool we_hold = holder >= 0;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  handle.runtime().block_on(launch_local_server(handle));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Another test of the suite may hold the port for a moment only.
  if (!we_hold && err.empty()) GTEST_SKIP() << "port 8990 was held by another program and let go meanwhile";
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "[DEBUG NATIVE] Failed to start local server: Address already in use (os error 98)\n");
  EXPECT_EQ(app.call("get_server_status").json, R"({"running":false,"port":8990})");
  if (we_hold) ::close(holder);
  if (!we_hold) GTEST_SKIP() << "port 8990 is held by another program; the successful launch was not tried";

  // Success.
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  handle.runtime().block_on(launch_local_server(handle));
  const std::string out2 = ::testing::internal::GetCapturedStdout();
  const std::string err2 = ::testing::internal::GetCapturedStderr();
  if (err2.find("Address already in use") != std::string::npos)
    GTEST_SKIP() << "port 8990 was taken by another program meanwhile";
  EXPECT_EQ(err2, "");
  EXPECT_EQ(out2, "[DEBUG NATIVE] Local server started on port 8990\n");
  EXPECT_EQ(app.call("get_server_status").json, R"({"running":true,"port":8990})");
  EXPECT_EQ(curl_request("GET", "http://127.0.0.1:8990/health").status, 200);
  EXPECT_EQ(app.call("stop_server").json, R"({"running":false,"port":8990})");
  EXPECT_TRUE(eventually([] { return curl_request("GET", "http://127.0.0.1:8990/health").status == 0; }));
}

}  // namespace
}  // namespace brevalon::server_test
