// The async runtime: a pool of worker threads running Boost.Asio coroutines.
// Commands, the local server, the OBS connection and the start-up tasks all run
// here; the main thread belongs to the GUI event loop.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context_as.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brevalon::rt {

namespace asio = boost::asio;

template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  explicit Runtime(std::size_t threads = default_thread_count());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static std::size_t default_thread_count();

  asio::any_io_executor executor() { return pool_.get_executor(); }

  // Starts a detached task: nobody waits for it and it cannot be cancelled.
  // An exception that escapes the task ends only that task.
  template <class T>
  void spawn(Task<T> task) {
    asio::co_spawn(pool_, std::move(task), [](const std::exception_ptr& e, auto&&...) { report_escaped(e); });
  }
  void spawn(Task<void> task) {
    asio::co_spawn(pool_, std::move(task), [](const std::exception_ptr& e) { report_escaped(e); });
  }

  // Runs a task and waits for its result from a thread outside the pool.
  template <class T>
  T block_on(Task<T> task) {
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // One of a set of single-threaded event loops (as many as pool threads),
  // in turn: for work that stays with one socket, such as a server connection,
  // so that its operations never cross threads. Started on first use.
  asio::any_io_executor io_executor();

  // True on one of this runtime's worker threads.
  bool in_runtime_thread() const;

  // More work is due shortly, each piece right after the last one's answer
  // (a page's calls): until `for_how_long` from now, a worker that runs out of
  // work polls for the next one instead of sleeping, so it needs no wake-up.
  // One worker at a time; nothing polls once the time is over.
  void expect_more_work(std::chrono::nanoseconds for_how_long);

  // True while a worker polls for work instead of sleeping.
  bool polling_for_work() const { return polling_.load(std::memory_order_relaxed); }

  // Stops accepting work, joins the workers and drops the tasks that did not
  // end (a task holding its runtime's owner would otherwise keep both alive).
  // Whoever calls it from outside holds the runtime's owner meanwhile.
  void shutdown();

 private:
  // Contexts whose pending work can be dropped once their threads have ended.
  struct Pool : asio::io_context {
    using asio::io_context::io_context;
    void drop_pending() { shutdown(); }
  };
  struct Loop : asio::io_context {
    using asio::io_context::io_context;
    void drop_pending() { shutdown(); }
  };

  static void report_escaped(const std::exception_ptr& e);
  void work();
  void poll_while_warm();
  Pool pool_;
  std::size_t threads_;
  std::atomic<std::int64_t> warm_until_{0};  // steady clock, nanoseconds
  std::atomic<bool> polling_{false};
  std::vector<std::thread> workers_;
  mutable std::mutex io_mutex_;
  std::vector<std::unique_ptr<Loop>> io_loops_;
  std::vector<std::thread> io_threads_;
  std::atomic<std::size_t> io_next_{0};
  bool joined_ = false;
};

// Suspends the calling task for the given time without blocking its thread.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

namespace detail {

// One waiting task's completion handler, held for a caller outside the runtime.
struct PendingSlot {
  virtual ~PendingSlot() = default;
  virtual void drop() = 0;  // under m
  std::mutex m;
};

// The handlers of tasks that wait for a thread outside their runtime (a
// library's callback thread). When the runtime's context shuts down first,
// they are dropped with its other pending work, while it still exists; a late
// completion then finds nothing to resume.
class PendingCompletions : public asio::execution_context::service {
 public:
  // NOLINTNEXTLINE(bugprone-throwing-static-initialization): the id's constructor is empty; it cannot throw
  static inline asio::execution_context::id id;
  explicit PendingCompletions(asio::execution_context& context) : asio::execution_context::service(context) {}
  void add(const std::shared_ptr<PendingSlot>& slot);

 private:
  void shutdown() override;
  std::mutex m_;
  std::vector<std::weak_ptr<PendingSlot>> slots_;
  std::size_t prune_at_ = 64;
};

template <class Handler>
struct HandlerSlot : PendingSlot {
  explicit HandlerSlot(Handler h) : handler(std::move(h)) {}
  void drop() override { handler.reset(); }
  std::optional<Handler> handler;
};

}  // namespace detail

// Awaits a value that a thread outside the runtime delivers: `start` gets a
// function to call with it once, from any thread (further calls do nothing).
// The task resumes on its own executor. Should its runtime end first, the
// task is dropped with it and a late call reaches nothing.
template <class T>
Task<T> await_external(std::function<void(std::function<void(T)>)> start) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
      [start = std::move(start)](auto handler) mutable {
        using Handler = decltype(handler);
        auto& context =
            asio::query(asio::get_associated_executor(handler), asio::execution::context_as<asio::execution_context&>);
        auto slot = std::make_shared<detail::HandlerSlot<Handler>>(std::move(handler));
        asio::use_service<detail::PendingCompletions>(context).add(slot);
        start([slot](T value) {
          std::lock_guard lock(slot->m);
          if (!slot->handler) return;
          Handler h = std::move(*slot->handler);
          slot->handler.reset();
          // Posted under the lock: the runtime cannot end in between.
          auto ex = asio::get_associated_executor(h);
          asio::post(ex, [h = std::move(h), value = std::move(value)]() mutable { std::move(h)(std::move(value)); });
        });
      },
      asio::use_awaitable);
}

}  // namespace brevalon::rt
