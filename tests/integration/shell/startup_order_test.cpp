// Start-up order of the windows' pages: what is seen first loads first.
#include "integration/support/service_shell.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

// Flushes first, so that a page load still queued is counted. A window that does not exist counts
// as not loading.
bool loading(test::ServiceShell& shell, const std::string& label) {
  shell.backend().flush();
  auto w = shell.backend().window(label);
  return w && w->page_loading;
}

TEST(StartUpOrder, HiddenMainPageLoadsOnceTheSplashHasPainted) {
  UserDirs dirs;
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"), nullptr);
  EXPECT_TRUE(loading(shell, "splash"));
  EXPECT_TRUE(shell.backend().window("splash")->reports_first_paint);
  // Still held back here. Only the paint reported on the next line releases the main page.
  EXPECT_FALSE(loading(shell, "main"));
  shell.backend().page_painted("splash");
  EXPECT_TRUE(loading(shell, "main"));
}

TEST(StartUpOrder, ShowingTheMainWindowLoadsItsPageAtOnce) {
  UserDirs dirs;
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"), nullptr);
  // Must be false first, or the check after showing the window would prove nothing.
  ASSERT_FALSE(loading(shell, "main"));
  ASSERT_TRUE(shell.app().get_window("main")->show());
  EXPECT_TRUE(loading(shell, "main"));
}

TEST(StartUpOrder, MainPageLoadsAnywayWhenTheSplashNeverPaints) {
  UserDirs dirs;
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"), nullptr);
  ASSERT_FALSE(loading(shell, "main"));
  bool loaded = false;
  // No paint is ever reported, so something other than the splash must start the load. The loop
  // looks every 100 ms, up to 80 times, about 8 seconds, and stops as soon as the page loads.
  for (int i = 0; i < 80 && !loaded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loaded = loading(shell, "main");
  }
  EXPECT_TRUE(loaded);
}

}  // namespace
