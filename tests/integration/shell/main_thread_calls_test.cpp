// Calls that another thread makes on the main thread and waits for.
#include "shell/shell_core.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;

TEST(MainThreadCalls, AnswerFromTheLoopAndFallBackOnceItHasEnded) {
  UserDirs dirs;
  RunningProgram program;
  const auto core = program.app().core();
  // From this thread, not the main one: each call waits for the loop.
  auto visible = core->window_visible("main");
  ASSERT_TRUE(visible.ok()) << visible.error();
  EXPECT_EQ(core->window_states().size(), 2u);
  EXPECT_TRUE(core->tray_embedded("main"));

  // The loop has ended: what is posted to it is dropped unrun. The calls
  // answer with their fallbacks instead of failing.
  program.quit();
  EXPECT_NO_THROW({
    visible = core->window_visible("main");
    EXPECT_FALSE(visible.ok());
    EXPECT_EQ(visible.error(), "main thread busy");
  });
  EXPECT_NO_THROW(EXPECT_EQ(core->window_states(), nlohmann::json::array()));
  EXPECT_NO_THROW(EXPECT_FALSE(core->tray_embedded("main")));
}

}  // namespace
