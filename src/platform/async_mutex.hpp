// A fair (first come, first served) mutex for tasks of the async runtime.
// Waiting in a task suspends the task instead of blocking its thread; a thread
// outside the runtime (the GUI main thread) may also wait, blocking itself.
// Ownership passes directly from the releasing holder to the oldest waiter, so
// no newcomer can overtake someone already queued.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace brevalon::rt {

class AsyncMutexCore {
 public:
  AsyncMutexCore() = default;
  AsyncMutexCore(const AsyncMutexCore&) = delete;
  AsyncMutexCore& operator=(const AsyncMutexCore&) = delete;

  // Completes (on the handler's executor) once the caller owns the lock.
  template <class CompletionToken = boost::asio::use_awaitable_t<>>
  auto async_acquire(CompletionToken&& token = {}) {
    return boost::asio::async_initiate<CompletionToken, void()>(
        [this](auto handler) {
          Waiter w{completion(std::move(handler)), {}};
          if (take_or_queue(w)) w.grant();
        },
        token);
  }

  // Runs job under the lock, then completes. A job that has to wait is run by
  // the holder that releases the lock to it, on that holder's thread, so that
  // short jobs pass without the lock travelling between threads. The job must
  // not block or throw.
  template <class CompletionToken = boost::asio::use_awaitable_t<>>
  auto async_run(std::function<void()> job, CompletionToken&& token = {}) {
    return boost::asio::async_initiate<CompletionToken, void()>(
        [this](auto handler, std::function<void()> job) {
          Waiter w{{}, [job = std::move(job), done = completion(std::move(handler))]() mutable {
                     job();
                     done();
                   }};
          if (take_or_queue(w)) {
            w.job();
            release();
          }
        },
        token, std::move(job));
  }

  // Blocks the calling thread until it owns the lock. Never call it on a
  // runtime worker thread while that thread's tasks may hold the lock.
  void acquire_blocking();
  bool try_acquire();
  void release();
  // How many are queued for the lock (for tests that need a known arrival order).
  std::size_t waiting() {
    std::lock_guard lock(m_);
    return waiters_.size();
  }

 private:
  struct Waiter {
    std::function<void()> grant;  // hands the lock over
    std::function<void()> job;    // or: run for the waiter by the releaser
  };

  // A copyable call that completes handler on its associated executor.
  template <class Handler>
  static std::function<void()> completion(Handler handler) {
    auto h = std::make_shared<Handler>(std::move(handler));
    return [h]() mutable { boost::asio::post(boost::asio::get_associated_executor(*h), std::move(*h)); };
  }
  // Takes the lock when it is free; otherwise queues w (moved) behind the
  // other waiters.
  bool take_or_queue(Waiter& w) {
    std::lock_guard lock(m_);
    if (locked_) {
      waiters_.push_back(std::move(w));
      return false;
    }
    locked_ = true;
    return true;
  }

  std::mutex m_;
  bool locked_ = false;
  std::deque<Waiter> waiters_;
};

// A value guarded by an AsyncMutexCore.
template <class T>
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    T& operator*() const { return m_->value_; }
    T* operator->() const { return &m_->value_; }
    explicit operator bool() const { return m_ != nullptr; }
    void unlock() {
      if (m_) std::exchange(m_, nullptr)->core_.release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  explicit AsyncMutex(T value) : value_(std::move(value)) {}

  // co_await m.lock() inside a task.
  boost::asio::awaitable<Guard> lock() {
    // Free means nobody waits (the lock passes straight to the oldest waiter),
    // so taking it here overtakes no one and spares a trip through the
    // executor's queue.
    if (core_.try_acquire()) co_return Guard(this);
    co_await core_.async_acquire(boost::asio::use_awaitable);
    co_return Guard(this);
  }
  // For threads outside the runtime, such as the GUI main thread.
  Guard lock_blocking() {
    core_.acquire_blocking();
    return Guard(this);
  }
  std::optional<Guard> try_lock() {
    if (!core_.try_acquire()) return std::nullopt;
    return Guard(this);
  }
  std::size_t waiting() { return core_.waiting(); }
  // co_await m.run([](T& v) { ... }): fn runs under the lock, in arrival
  // order, possibly on the thread of the task that releases the lock to it.
  // For short functions that neither block nor throw.
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F, T&>> run(F fn) {
    using R = std::invoke_result_t<F, T&>;
    if (core_.try_acquire()) {
      Guard g(this);
      co_return fn(value_);
    }
    if constexpr (std::is_void_v<R>) {
      co_await core_.async_run([this, &fn] { fn(value_); }, boost::asio::use_awaitable);
    } else {
      std::optional<R> result;
      co_await core_.async_run([this, &fn, &result] { result.emplace(fn(value_)); }, boost::asio::use_awaitable);
      co_return std::move(*result);
    }
  }

 private:
  AsyncMutexCore core_;
  T value_{};
};

}  // namespace brevalon::rt
