#include "platform/runtime.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace brevalon::rt {
namespace {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Runtime::Runtime(std::size_t threads)
    : pool_(static_cast<int>(std::max<std::size_t>(threads, 1))), threads_(std::max<std::size_t>(threads, 1)) {
  // Signals go to the main thread: the workers start with all of them blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  workers_.reserve(threads_);
  for (std::size_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Runtime::~Runtime() {
  shutdown();
  // After a stop from a worker: the others have ended or are ending; wait for
  // them before the pool goes (a worker cannot wait for itself).
  for (auto& t : workers_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
}

std::size_t Runtime::default_thread_count() {
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hw, 2, 8);
}

bool Runtime::in_runtime_thread() const {
  if (const_cast<Pool&>(pool_).get_executor().running_in_this_thread()) return true;
  std::lock_guard lock(io_mutex_);
  for (const auto& loop : io_loops_)
    if (loop->get_executor().running_in_this_thread()) return true;
  return false;
}

asio::any_io_executor Runtime::io_executor() {
  {
    std::lock_guard lock(io_mutex_);
    if (io_loops_.empty() && !joined_) {
      for (std::size_t i = 0; i < threads_; ++i) {
        io_loops_.push_back(std::make_unique<Loop>(1));
        Loop* loop = io_loops_.back().get();
        io_threads_.emplace_back([loop] {
          auto work = asio::make_work_guard(*loop);
          loop->run();
        });
      }
    }
    if (io_loops_.empty()) return pool_.get_executor();  // after shutdown: runs nothing
  }
  return io_loops_[io_next_.fetch_add(1, std::memory_order_relaxed) % io_loops_.size()]->get_executor();
}

void Runtime::work() {
  auto guard = asio::make_work_guard(pool_);
  while (pool_.run_one() > 0) poll_while_warm();
}

void Runtime::expect_more_work(std::chrono::nanoseconds for_how_long) {
  const std::int64_t until = now_ns() + for_how_long.count();
  // Only ever later: a short wait must not cut a longer one short.
  std::int64_t seen = warm_until_.load(std::memory_order_relaxed);
  while (seen < until && !warm_until_.compare_exchange_weak(seen, until, std::memory_order_relaxed)) {
  }
}

void Runtime::poll_while_warm() {
  if (now_ns() >= warm_until_.load(std::memory_order_relaxed)) return;
  if (polling_.exchange(true, std::memory_order_acquire)) return;  // another worker polls
  // Outside any handler, so what runs here runs as on any worker.
  for (;;) {
    if (pool_.poll_one() > 0) continue;
    if (pool_.stopped() || now_ns() >= warm_until_.load(std::memory_order_relaxed)) break;
    // Gives the processor to whoever waits for it: the main thread woken by an
    // answer is often placed on this one (a plain busy loop kept it waiting,
    // up to the end of the polling).
    std::this_thread::yield();
  }
  polling_.store(false, std::memory_order_release);
}

void Runtime::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(io_mutex_);
    if (joined_) return;
    joined_ = true;
    for (auto& loop : io_loops_) loop->stop();
    threads.swap(io_threads_);
  }
  pool_.stop();
  // A worker cannot wait for itself; the other threads end on their own.
  if (in_runtime_thread()) {
    for (auto& t : threads) t.detach();
    return;
  }
  for (auto& t : workers_) t.join();
  for (auto& t : threads) t.join();
  // What never ended goes now, while everything it refers to still exists.
  // (No loop is added once joined_ is set.)
  pool_.drop_pending();
  for (auto& loop : io_loops_) loop->drop_pending();
}

void Runtime::report_escaped(const std::exception_ptr& e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "[DEBUG NATIVE] task ended by an exception: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "[DEBUG NATIVE] task ended by an exception\n");
  }
}

namespace detail {

void PendingCompletions::add(const std::shared_ptr<PendingSlot>& slot) {
  std::lock_guard lock(m_);
  if (slots_.size() >= prune_at_) {
    std::erase_if(slots_, [](const std::weak_ptr<PendingSlot>& s) { return s.expired(); });
    prune_at_ = std::max<std::size_t>(64, slots_.size() * 2);
  }
  slots_.push_back(slot);
}

void PendingCompletions::shutdown() {
  std::vector<std::weak_ptr<PendingSlot>> slots;
  {
    std::lock_guard lock(m_);
    slots.swap(slots_);
  }
  for (auto& weak : slots) {
    if (auto slot = weak.lock()) {
      std::lock_guard lock(slot->m);
      slot->drop();
    }
  }
}

}  // namespace detail

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace brevalon::rt
