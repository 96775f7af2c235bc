// The async runtime: a pool of worker threads running Boost.Asio coroutines.
// Commands, the local server, the OBS connection and the start-up tasks all run
// here; the main thread belongs to the GUI event loop.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstddef>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    asio::co_spawn(pool_, std::move(task), [](std::exception_ptr e, auto&&...) { report_escaped(e); });
  }
  void spawn(Task<void> task) {
    asio::co_spawn(pool_, std::move(task), [](std::exception_ptr e) { report_escaped(e); });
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

  // Stops accepting work, abandons pending tasks and joins the workers.
  void shutdown();

 private:
  static void report_escaped(std::exception_ptr e);
  asio::thread_pool pool_;
  std::size_t threads_;
  mutable std::mutex io_mutex_;
  std::vector<std::unique_ptr<asio::io_context>> io_loops_;
  std::vector<std::thread> io_threads_;
  std::atomic<std::size_t> io_next_{0};
  bool joined_ = false;
};

// Suspends the calling task for the given time without blocking its thread.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace brevalon::rt
