// The loopback test entry of development builds: its port comes from the
// environment, and a setting that is no port number stops the start.
#include "integration/support/service_shell.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

TEST(TestHost, RefusesAPortSettingThatIsNoPortNumber) {
#ifndef BREVALON_WITH_TEST_HOST
  GTEST_SKIP() << "built without the test host";
#endif
  UserDirs dirs;
  for (const char* bad : {"", "http", "80x", "-1", "65536", "4294967297", " 8080"}) {
    SCOPED_TRACE(bad);
    ::setenv("BREVALON_TEST_HOST_PORT", bad, 1);
    shell::ShellBuilder builder;
    // Should the host start after all, the program ends at once.
    builder.backend(std::make_unique<shell::HeadlessBackend>())
        .runtime_threads(1)
        .on_built([](const shell::AppHandle& app) { app.exit(0); });
    auto ran = builder.run(test::test_config("https://api.brevalon.app"));
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), std::string("test host: BREVALON_TEST_HOST_PORT is not a port number: ") + bad);
  }
  ::unsetenv("BREVALON_TEST_HOST_PORT");
}

}  // namespace
