// The child watcher, with pidfds and with its timer for kernels without them.
#include "platform/child_watch.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using brevalon::process::ChildOutcome;
using brevalon::process::ChildWatcher;
using namespace std::chrono_literals;

// Returns without waiting for the child, so the caller must see to it that the pid is reaped.
pid_t start_shell(const std::string& script) {
  std::vector<std::string> args = {"/bin/sh", "-c", script};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn call
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// The callback shares ownership of the promise, which therefore outlives this function. A second
// report for the same child would throw, since a promise can be set only once.
std::future<ChildOutcome> watch(ChildWatcher& watcher, pid_t pid, std::chrono::milliseconds limit) {
  auto report = std::make_shared<std::promise<ChildOutcome>>();
  auto got = report->get_future();
  watcher.watch(pid, limit, [report](ChildOutcome o) { report->set_value(o); });
  return got;
}

// Gives up after 1000 pauses of 10 ms, about ten seconds.
bool eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 1000 && !pred(); ++i) std::this_thread::sleep_for(10ms);
  return pred();
}

// The parameter picks the mechanism: true for pidfds, false for the timer.
class ChildWatchTest : public ::testing::TestWithParam<bool> {};

TEST_P(ChildWatchTest, ReportsAnEndWithinTheLimitAndReapsAChildThatOutlivesIt) {
  ChildWatcher watcher(GetParam());
  // Ends at once, with a status of its own.
  auto quick = watch(watcher, start_shell("exit 3"), 60s);
  ASSERT_EQ(quick.wait_for(10s), std::future_status::ready);
  const ChildOutcome ended = quick.get();
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.error, 0);
  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 3);

  // Still running at its limit: reported so, then reaped once it ends.
  const auto t0 = std::chrono::steady_clock::now();
  // The child runs for 600 ms against a limit of 100 ms, so the report must come while it is still
  // running.
  const pid_t slow = start_shell("sleep 0.6");
  auto busy = watch(watcher, slow, 100ms);
  ASSERT_EQ(busy.wait_for(10s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  const ChildOutcome running = busy.get();
  EXPECT_FALSE(running.ended);
  EXPECT_EQ(running.error, 0);
  EXPECT_TRUE(eventually([&] { return watcher.watched() == 0; }));
  // -1 means that no such child is left. An unreaped one would give its pid, and a running one 0.
  EXPECT_EQ(::waitpid(slow, nullptr, WNOHANG), -1) << "the child was not reaped";
}

TEST_P(ChildWatchTest, AChildReapedElsewhereIsReportedAsAnError) {
  ChildWatcher watcher(GetParam());
  const pid_t pid = start_shell("exit 0");
  // Reaping the child here first means the watcher is handed a pid that is no longer a child of
  // this process.
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  auto report = watch(watcher, pid, 60s);
  ASSERT_EQ(report.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(report.get().error, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(Watch, ChildWatchTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pidfd" : "Timer"; });

}  // namespace
