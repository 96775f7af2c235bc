#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace brevalon;

struct Owner {
  rt::Runtime runtime{2};
};

// A task that keeps its runtime's owner alive and never ends by itself.
rt::Task<void> hold(std::shared_ptr<Owner> owner) { co_await rt::sleep_for(std::chrono::hours(1)); }

TEST(Runtime, ShutdownDropsTasksThatNeverEnded) {
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "waiting task" : "queued task");
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> weak = owner;
    owner->runtime.spawn(hold(owner));
    // Started: a second task runs after the first has reached its wait.
    if (started) owner->runtime.block_on(rt::sleep_for(std::chrono::milliseconds(1)));
    owner->runtime.shutdown();
    owner.reset();
    EXPECT_TRUE(weak.expired()) << "the task still holds the runtime that ended";
  }
}

// Waits (up to a bound) for a condition another thread makes true.
template <class F>
bool eventually(F condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

rt::Task<void> count(std::atomic<int>& done) {
  done.fetch_add(1);
  co_return;
}

// Calls that come one after the other, with gaps around the time a worker
// keeps polling, so that tasks arrive while one polls, as its polling ends,
// and once it sleeps.
TEST(Runtime, EveryTaskRunsWhileWorkersPollForWork) {
  for (std::size_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    rt::Runtime runtime(threads);
    std::atomic<int> done{0};
    bool saw_polling = false;
    constexpr int kTasks = 3000;
    for (int i = 0; i < kTasks; ++i) {
      runtime.expect_more_work(std::chrono::microseconds(200));
      runtime.spawn(count(done));
      saw_polling = saw_polling || runtime.polling_for_work();
      const auto gap = std::chrono::microseconds((i * 37) % 400);
      const auto until = std::chrono::steady_clock::now() + gap;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    EXPECT_TRUE(eventually([&] { return done.load() == kTasks; })) << done.load() << " of " << kTasks << " ran";
    EXPECT_TRUE(saw_polling) << "no worker ever polled for work";
    // Once the time is over, nothing polls.
    EXPECT_TRUE(eventually([&] { return !runtime.polling_for_work(); }));
  }
}

TEST(Runtime, AStopEndsAWorkerThatPollsForWork) {
  auto runtime = std::make_unique<rt::Runtime>(2);
  std::atomic<int> done{0};
  runtime->expect_more_work(std::chrono::hours(1));
  runtime->spawn(count(done));
  ASSERT_TRUE(eventually([&] { return runtime->polling_for_work(); }));
  std::promise<void> stopped;
  auto ended = stopped.get_future();
  std::thread([&runtime, &stopped] {
    runtime->shutdown();
    stopped.set_value();
  }).detach();
  if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // The runtime cannot be left behind safely: end the run as a failure.
    std::fprintf(stderr, "a polling worker kept the runtime from stopping\n");
    std::_Exit(1);
  }
  EXPECT_EQ(done.load(), 1);
}

rt::Task<void> stop_from_inside(rt::Runtime& runtime, std::atomic<bool>& stopped) {
  runtime.shutdown();
  stopped = true;
  co_return;
}

// A stop from one of its own workers cannot wait for that worker; the runtime's
// end then waits for the others, and work spawned afterwards never runs.
TEST(Runtime, AStopFromAWorkerEndsTheRuntime) {
  auto runtime = std::make_unique<rt::Runtime>(3);
  std::atomic<bool> stopped{false};
  runtime->spawn(stop_from_inside(*runtime, stopped));
  ASSERT_TRUE(eventually([&] { return stopped.load(); }));
  std::atomic<int> done{0};
  runtime->spawn(count(done));
  runtime.reset();
  EXPECT_EQ(done.load(), 0);
}

}  // namespace
