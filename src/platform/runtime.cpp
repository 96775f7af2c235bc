#include "platform/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace brevalon::rt {

Runtime::Runtime(std::size_t threads) : pool_(std::max<std::size_t>(threads, 1)) {}

Runtime::~Runtime() { shutdown(); }

std::size_t Runtime::default_thread_count() {
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hw, 2, 8);
}

bool Runtime::in_runtime_thread() const {
  return const_cast<asio::thread_pool&>(pool_).get_executor().running_in_this_thread();
}

void Runtime::shutdown() {
  if (joined_) return;
  joined_ = true;
  pool_.stop();
  // A worker cannot wait for itself; the pool's other threads end on their own.
  if (in_runtime_thread()) return;
  pool_.join();
}

void Runtime::report_escaped(std::exception_ptr e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "[DEBUG NATIVE] task ended by an exception: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "[DEBUG NATIVE] task ended by an exception\n");
  }
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace brevalon::rt
