// The real program started by a launcher with an argument that is no text.
#include "gui/program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using brevalon::testing::Program;

TEST(StartArguments, ALinkArgumentThatIsNotUtf8IsIgnoredAndTheProgramRuns) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  Program::Options options;
  options.args = {"brevlon:/auth/callback?token=abc\xff\xfe&twitch_username=\xc3"};
  Program program(options);
  ASSERT_TRUE(program.started()) << program.output();
  // Not taken up: no token was stored, and the program answers.
  EXPECT_EQ(program.invoke("get_token"), nlohmann::json({{"ok", nullptr}})) << program.output();
  EXPECT_EQ(program.output().find("token found"), std::string::npos) << program.output();
  EXPECT_GT(program.pid(), 0);
}

}  // namespace
