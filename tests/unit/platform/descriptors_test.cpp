/*
 * Checks, in a forked child, that the soft descriptor limit is raised from 256 to the hard limit,
 * but to no more than 65536.
 */
#include "platform/descriptors.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= 256) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  // A hard limit of 4096 gives 4096; 1048576 or no limit gives 65536.
  const rlim_t expected = lim.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(lim.rlim_max, 65536);
  // In a child, whose limit the test may lower.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit low = lim;
    low.rlim_cur = 256;
    // Status 2 tells a failed setup apart from a wrong limit, which gives 1.
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    brevalon::process::raise_descriptor_limit();
    ::_exit(brevalon::process::descriptor_limit() == expected ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
