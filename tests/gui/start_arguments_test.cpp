// The real program started by a launcher with a login link, and with an
// argument that is no text.
#include "gui/program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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

TEST(StartArguments, TheLoginTokenOfTheStartLinkLeavesTheProcessList) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string token = "tok-9d2f6a1c";
  Program::Options options;
  options.args = {"brevlon:/auth/callback?token=" + token + "&twitch_username=streamer"};
  Program program(options);
  ASSERT_TRUE(program.started()) << program.output();
  // Taken up: the whole token was read and stored (by the link's handler,
  // which runs once setup is through).
  nlohmann::json stored;
  for (int i = 0; i < 200 && stored != nlohmann::json({{"ok", token}}); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stored = program.invoke("get_token");
  }
  EXPECT_EQ(stored, nlohmann::json({{"ok", token}})) << program.output();

  // What every local user reads of the process, as ps does.
  std::ifstream in("/proc/" + std::to_string(program.pid()) + "/cmdline", std::ios::binary);
  std::stringstream cmdline;
  cmdline << in.rdbuf();
  const std::string args = cmdline.str();
  EXPECT_EQ(args.find(token), std::string::npos) << args;
  EXPECT_EQ(args.find("streamer"), std::string::npos) << args;
  EXPECT_NE(args.find(std::string("\0brevlon:/auth/callback?", 24)), std::string::npos) << args;
}

}  // namespace
