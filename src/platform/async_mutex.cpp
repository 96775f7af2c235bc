#include "platform/async_mutex.hpp"

namespace brevalon::rt {

void AsyncMutexCore::acquire_blocking() {
  std::unique_lock lock(m_);
  if (!locked_) {
    locked_ = true;
    return;
  }
  // Queue like any other waiter; the releasing holder hands the lock over.
  auto state = std::make_shared<std::pair<std::condition_variable, bool>>();
  waiters_.push_back(Waiter{[this, state] {
                              std::lock_guard l(m_);
                              state->second = true;
                              state->first.notify_one();
                            },
                            {}});
  state->first.wait(lock, [&] { return state->second; });
}

bool AsyncMutexCore::try_acquire() {
  std::lock_guard lock(m_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

void AsyncMutexCore::release() {
  for (;;) {
    Waiter next;
    {
      std::lock_guard lock(m_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
      // locked_ stays true: ownership moves to the waiter.
    }
    if (!next.job) {
      next.grant();
      return;
    }
    next.job();  // run on the waiter's behalf, then pass the lock on
  }
}

}  // namespace brevalon::rt
