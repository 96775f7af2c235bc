// A quit of the real program (run under Xvfb; here by the system's termination
// signal, as when the session ends) tells its pages first and waits for the work
// they hand over, but never for long: a page whose work never ends does not
// keep the program from quitting.
#include "gui/program.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace {

using brevalon::testing::Program;
using namespace std::chrono_literals;

TEST(QuitGui, WaitsForThePagesWorkButNotForever) {
  Program program;
  ASSERT_TRUE(program.started()) << program.output();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The app's own page, not the blank one the view starts with.
  while (!program.eval("splash", "return location.protocol === 'brevalon:' && document.readyState === 'complete';")
              .value("ok", false)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the splash page did not load";
    std::this_thread::sleep_for(100ms);
  }
  auto r = program.eval("splash", R"(
    window.addEventListener('brevalon:exit', (e) => e.detail.waitUntil(new Promise(() => {})));
    return true;)");
  ASSERT_TRUE(r.contains("ok")) << r.dump();

  const auto asked = std::chrono::steady_clock::now();
  const int status = program.stop();
  const auto took = std::chrono::steady_clock::now() - asked;
  // Ended by itself (not killed after the test's 5 s), after waiting for the page.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 5s);
}

}  // namespace
