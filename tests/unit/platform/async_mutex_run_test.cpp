// AsyncMutex::run: jobs queue with ordinary waiters in arrival order and are
// run by the releasing holder.
#include "platform/async_mutex.hpp"
#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace brevalon::rt {
namespace {

TEST(AsyncMutexRun, QueuedJobsAndWaitersKeepArrivalOrder) {
  Runtime runtime(4);
  AsyncMutex<std::vector<int>> m;
  auto held = m.lock_blocking();
  std::vector<std::future<int>> results;
  auto queue_job = [&](int v) {
    results.push_back(asio::co_spawn(runtime.executor(), m.run([v](std::vector<int>& xs) {
      xs.push_back(v);
      return static_cast<int>(xs.size());
    }),
                                     asio::use_future));
  };
  auto queue_waiter = [&](int v) {
    results.push_back(asio::co_spawn(
        runtime.executor(),
        [](AsyncMutex<std::vector<int>>& mx, int value) -> Task<int> {
          auto g = co_await mx.lock();
          g->push_back(value);
          co_return static_cast<int>(g->size());
        }(m, v),
        asio::use_future));
  };
  // Queue one at a time so that arrival order is known (a busy machine can take
  // longer than any fixed pause to get a task to the lock).
  for (int v = 1; v <= 6; ++v) {
    (v % 3 == 0) ? queue_waiter(v) : queue_job(v);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m.waiting() < static_cast<std::size_t>(v) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m.waiting(), static_cast<std::size_t>(v));
  }
  held.unlock();
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].get(), static_cast<int>(i + 1));
  EXPECT_EQ(*m.lock_blocking(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(AsyncMutexRun, FreeLockRunsAtOnce) {
  Runtime runtime(2);
  AsyncMutex<int> m(41);
  EXPECT_EQ(runtime.block_on(m.run([](int& v) { return ++v; })), 42);
  EXPECT_TRUE(m.try_lock().has_value());
}

}  // namespace
}  // namespace brevalon::rt
