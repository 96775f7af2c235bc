/*
 * Checks that AsyncMutex lets one holder in at a time and serves waiters in arrival order, whether
 * they are tasks or plain threads. The order tests hold the lock first, queue the waiters one by
 * one, then release it and read the order from the guarded vector. The tasks get raw pointers to
 * the test's locals, so each test waits for their results before it ends.
 */
#include "platform/async_mutex.hpp"
#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brevalon;

template <class T>
rt::Task<void> append_when_locked(rt::AsyncMutex<std::vector<T>>* m, T value, std::atomic<int>* queued) {
  // Raised before the lock is requested, so it shows only that the task has started. Whether it is
  // queued is known from `waiting()`.
  ++*queued;
  auto g = co_await m->lock();
  g->push_back(value);
}

// Until n are queued for the lock: a busy machine can take longer than any fixed
// pause to get a task there.
template <class T>
void wait_until_queued(rt::AsyncMutex<T>& m, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (m.waiting() < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(m.waiting(), n);
}

TEST(AsyncMutex, WaitersAreServedInArrivalOrder) {
  rt::Runtime runtime(4);
  rt::AsyncMutex<std::vector<int>> m;
  auto first = m.lock_blocking();  // held while the waiters queue up
  std::atomic<int> queued{0};
  for (int i = 0; i < 50; ++i) {
    runtime.spawn(append_when_locked(&m, i, &queued));
    wait_until_queued(m, i + 1);
  }
  first.unlock();
  std::vector<int> seen;
  for (int tries = 0; tries < 1000 && seen.size() < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The temporary guard lives until the end of the statement, so the vector is copied while the
    // lock is held.
    seen = *m.lock_blocking();
  }
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(AsyncMutex, ThreadOutsideTheRuntimeQueuesLikeATask) {
  rt::Runtime runtime(2);
  rt::AsyncMutex<std::vector<std::string>> m;
  auto held = m.lock_blocking();
  std::atomic<int> queued{0};
  runtime.spawn(append_when_locked(&m, std::string("task"), &queued));
  wait_until_queued(m, 1);
  std::thread outsider([&] {
    auto g = m.lock_blocking();  // arrives after the task, so it must come after it
    g->emplace_back("thread");
  });
  wait_until_queued(m, 2);
  held.unlock();
  outsider.join();
  EXPECT_EQ(*m.lock_blocking(), (std::vector<std::string>{"task", "thread"}));
}

rt::Task<void> count_inside(rt::AsyncMutex<int>* m, std::atomic<int>* inside, std::atomic<int>* max_inside,
                            std::atomic<int>* done) {
  auto g = co_await m->lock();
  const int now = ++*inside;
  int prev = max_inside->load();
  // Raises the maximum to `now`. A failed exchange reloads `prev`, and the loop ends once another
  // task has stored a value at least as large.
  while (now > prev && !max_inside->compare_exchange_weak(prev, now)) {
  }
  // Suspends while holding the lock, which gives other tasks time to enter if exclusion failed;
  // `max_inside` would then reach 2.
  co_await rt::sleep_for(std::chrono::microseconds(50));
  ++*g;
  --*inside;
  ++*done;
}

TEST(AsyncMutex, ExclusiveUnderContention) {
  rt::Runtime runtime(4);
  rt::AsyncMutex<int> m;
  std::atomic<int> inside{0}, max_inside{0}, done{0};
  for (int i = 0; i < 200; ++i) runtime.spawn(count_inside(&m, &inside, &max_inside, &done));
  while (done.load() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(max_inside.load(), 1);
  // `done` is raised before the guard is released, so this lock also waits for the last task to
  // let go.
  EXPECT_EQ(*m.lock_blocking(), 200);
}

}  // namespace
