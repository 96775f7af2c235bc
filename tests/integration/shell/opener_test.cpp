// The shell opener with a browser of the test's own, registered through the
// XDG desktop files and mimeapps.list of a private home.
#include "shell/services/opener.hpp"
#include "integration/support/service_shell.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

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
  EXPECT_EQ(shell::launch_opener("https://example.com", none).error(), "no program to open addresses was found");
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
  ASSERT_TRUE(shell::launch_opener("https://example.com", slow));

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

}  // namespace
