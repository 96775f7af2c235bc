// The shell opener with a browser of the test's own, registered through the
// XDG desktop files and mimeapps.list of a private home.
#include "shell/services/opener.hpp"
#include "integration/server/server_test_support.hpp"
#include "integration/support/service_shell.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

// Starts the launcher and waits for the outcome.
Status launch_and_wait(std::string_view url, const shell::OpenerOptions& options) {
  auto outcome = std::make_shared<std::promise<Status>>();
  auto got = outcome->get_future();
  shell::launch_opener(url, options, [outcome](Status s) { outcome->set_value(std::move(s)); });
  return got.get();
}

TEST(OpenerPattern, AdmitsOnlyMailTelAndWebAddresses) {
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const Case& c : {Case{"https://api.brevalon.app/api/twitch/auth?desktop=true&session_id=1", true},
                        Case{"http://example.com", true},
                        Case{"https://xy", true},
                        Case{"mailto:someone@x.org", true},
                        Case{"tel:0123", true},
                        Case{"https://x", false},
                        Case{"https://", false},
                        Case{"https://-x.example/", false},
                        Case{"HTTPS://example.com", false},
                        Case{" https://example.com", false},
                        Case{"file:///etc/passwd", false},
                        Case{"javascript:alert(1)", false},
                        Case{"ftp://example.com", false},
                        Case{"mailto:", false},
                        Case{"tel:+49", false},
                        Case{"brevlon://auth/callback", false},
                        Case{"https://a\nb", false},
                        Case{"https://a\rb", false},
                        Case{"https://ab\nc", true},
                        Case{"http://_\t", true},
                        Case{"https://\xc3\xa4"
                             "b.example",
                             false},
                        Case{"", false}})
    EXPECT_EQ(shell::opener_allows(c.url), c.allowed) << c.url;
}

TEST(OpenerPattern, AMegabyteAddressIsCheckedWithoutRunningOutOfStack) {
  // The check also runs on the GTK main thread for every new-window link.
  const std::string path(1 << 20, 'a');
  EXPECT_TRUE(shell::opener_allows("https://example.com/" + path));
  EXPECT_FALSE(shell::opener_allows("https://" + std::string(1 << 20, '.')));
  EXPECT_FALSE(shell::opener_allows("file:///" + path));
}

class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() {
    // A fake browser for http, https and mailto that writes down its argument.
    const auto apps = dirs_.root() / "data" / "applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(dirs_.root() / "config");
    handler_ = dirs_.root() / "fake-browser.sh";
    std::ofstream(handler_) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened_.string() << ".tmp' && mv '"
                            << opened_.string() << ".tmp' '" << opened_.string() << "'\n";
    ::chmod(handler_.c_str(), 0755);
    std::ofstream(apps / "fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << handler_.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
    std::ofstream(dirs_.root() / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
           "x-scheme-handler/https=fake-browser.desktop\nx-scheme-handler/mailto=fake-browser.desktop\n";
  }

  std::string wait_opened() {
    for (int i = 0; i < 200 && !std::filesystem::exists(opened_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return UserDirs::read(opened_);
  }

  UserDirs dirs_;
  std::filesystem::path handler_;
  std::filesystem::path opened_ = dirs_.root() / "opened.txt";
  std::filesystem::path marker_ = dirs_.root() / "pwned";
};

TEST_F(OpenerTest, HandsTheAddressToTheBrowserAsOneArgumentWithoutAShell) {
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"),
                           [](shell::ShellBuilder& b) { b.plugin(std::make_shared<shell::ShellOpener>()); });
  const std::string url = "https://example.com/a?b=1&c=';touch " + marker_.string() + ";'&d=$(touch%20" +
                          marker_.string() + ")`touch " + marker_.string() + "`";
  test::Reply r = shell.call("plugin:shell|open", {{"url", url}});
  ASSERT_TRUE(r.ok) << r.error;
  const std::string opened = wait_opened();
  EXPECT_EQ(opened, url);
  EXPECT_FALSE(std::filesystem::exists(marker_)) << "part of the address ran as a command";
}

TEST_F(OpenerTest, RefusesAddressesOutsideThePatternAndReportsLauncherFailures) {
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"),
                           [](shell::ShellBuilder& b) { b.plugin(std::make_shared<shell::ShellOpener>()); });
  test::Reply refused = shell.call("plugin:shell|open", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(refused.error, "the address is not allowed to be opened");
  test::Reply tel = shell.call("plugin:shell|open", {{"url", "tel:0123"}});  // no handler registered for tel
  EXPECT_FALSE(tel.ok);
  EXPECT_EQ(tel.error.rfind("failed to open the address: gio could not open the address (exit status ", 0), 0u)
      << tel.error;
  EXPECT_FALSE(std::filesystem::exists(opened_));

  shell::OpenerOptions none;
  none.launchers = {{"brevalon-no-such-launcher"}};
  EXPECT_EQ(launch_and_wait("https://example.com", none).error(), "no program to open addresses was found");
}

// The state letter of a process in /proc ('Z' for a zombie); none once it is gone.
std::optional<char> process_state(pid_t pid) {
  const std::string stat = UserDirs::read("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return std::nullopt;
  return stat[paren + 2];
}

TEST(OpenerLauncher, ALauncherStillRunningAfterTheWaitIsReapedWhenItEnds) {
  UserDirs dirs;
  const auto pid_file = dirs.root() / "launcher.pid";
  const auto script = dirs.root() / "slow-launcher.sh";
  std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nsleep 0.5\n";
  ::chmod(script.c_str(), 0755);
  shell::OpenerOptions slow;
  slow.launchers = {{script.string()}};
  slow.wait = std::chrono::milliseconds(100);
  ASSERT_TRUE(launch_and_wait("https://example.com", slow));

  pid_t pid = 0;
  for (int i = 0; i < 100 && pid == 0; ++i) {
    pid = std::atoi(UserDirs::read(pid_file).c_str());
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0);
  std::optional<char> state = process_state(pid);
  for (int i = 0; i < 300 && state; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = process_state(pid);
  }
  EXPECT_EQ(state, std::nullopt) << "the launcher is still there, state " << *state;
}

TEST(OpenerLauncher, TheLauncherStartsWithNoSignalBlocked) {
  // Launchers are started from the runtime's workers, which block every signal;
  // a browser that kept that mask would not end on a plain kill.
  UserDirs dirs;
  const auto mask = dirs.root() / "mask";
  const auto script = dirs.root() / "launcher.sh";
  // What a program the launcher hands over to (by exec) starts with.
  std::ofstream(script) << "#!/bin/sh\nexec grep SigBlk /proc/self/status > '" << mask.string() << "'\n";
  ::chmod(script.c_str(), 0755);
  shell::OpenerOptions options;
  options.launchers = {{script.string()}};
  std::thread([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    EXPECT_TRUE(launch_and_wait("https://example.com", options));
  }).join();
  EXPECT_EQ(UserDirs::read(mask), "SigBlk:\t0000000000000000\n");
}

// Launchers that stay in the foreground (a browser that gio or xdg-open
// starts may) keep their calls waiting, never the rest of the program.
TEST(OpenerLauncher, PendingLaunchersLeaveThePageAndTheLocalServerAnswering) {
  using Clock = std::chrono::steady_clock;
  UserDirs dirs;
  const auto bin = dirs.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto pid_list = dirs.root() / "launchers";
  // First on PATH, in place of gio: notes its process id and stays.
  std::ofstream(bin / "gio") << "#!/bin/sh\necho $$ >> '" << pid_list.string() << "'\nexec sleep 120\n";
  ::chmod((bin / "gio").c_str(), 0755);
  const char* path = std::getenv("PATH");
  dirs.env().set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  const auto launcher_pids = [&] {
    std::vector<pid_t> pids;
    std::istringstream in(UserDirs::read(pid_list));
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
  };

  brevalon::testing::RunningProgram program(
      brevalon::testing::ProgramOptions::without_start_up(default_desktop_config()));
  // Before the program goes, so that no launcher is left behind on a failure.
  struct EndLaunchers {
    std::function<std::vector<pid_t>()> pids;
    ~EndLaunchers() {
      for (pid_t pid : pids()) ::kill(pid, SIGTERM);
    }
  } end_launchers{launcher_pids};
  const shell::AppHandle app = program.app();
  ASSERT_TRUE(app.runtime().block_on(server::start_local_server(app, 0)).ok());
  const std::uint16_t port = server::last_bound_port();

  constexpr int kLaunchers = 50;
  std::vector<std::future<shell::HeadlessReply>> opens;
  for (int i = 0; i < kLaunchers; ++i)
    opens.push_back(program.start("plugin:shell|open", {{"url", "https://example.com/" + std::to_string(i)}}));

  // Every launcher runs at once.
  EXPECT_TRUE(server_test::eventually([&] { return launcher_pids().size() == kLaunchers; }, std::chrono::seconds(20)))
      << launcher_pids().size() << " launchers started";

  // The page and local clients are answered as usual, in milliseconds; the
  // bound leaves room for a loaded machine and is far below the launchers' 30 s.
  const auto t0 = Clock::now();
  auto state = std::async(std::launch::async, [&] {
    auto r = server_test::curl_request("GET", server_test::base_url(port) + "/state", {}, nullptr, 10000);
    return std::pair(r, Clock::now());
  });
  auto config = program.start("get_config");
  ASSERT_EQ(config.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "get_config waits";
  const auto config_time = Clock::now() - t0;
  EXPECT_TRUE(config.get().ok);
  const auto [state_reply, state_end] = state.get();
  EXPECT_EQ(state_reply.status, 200) << state_reply.error;

  // Their calls wait for them.
  for (auto& f : opens) EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("[ figures  ] %d pending launchers: get_config %.1f ms, GET /state %.1f ms\n", kLaunchers,
              ms(config_time), ms(state_end - t0));

  // Each call is answered once its launcher ends.
  for (pid_t pid : launcher_pids()) ::kill(pid, SIGTERM);
  for (auto& f : opens) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(f.get().error, "failed to open the address: gio ended abnormally");
  }
  app.runtime().block_on(server::stop_local_server());
}

}  // namespace
