/*
 * Keeps one cancelled flag and a callback list in a state block that token copies share.
 * Cancelling flips the flag once and runs the queued callbacks; a waiting task is just one more
 * callback, which resumes it.
 */
#include "platform/cancellation.hpp"

#include "platform/runtime.hpp"

#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace brevalon::rt {

struct CancellationToken::State {
  std::mutex m;
  bool cancelled = false;
  std::vector<std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->m);
    if (state_->cancelled) return;
    state_->cancelled = true;
    // Taken out under the lock but run after it is released, so a callback may use the token again
    // without deadlocking.
    callbacks.swap(state_->callbacks);
  }
  for (auto& cb : callbacks) cb();
}

bool CancellationToken::is_cancelled() const {
  std::lock_guard lock(state_->m);
  return state_->cancelled;
}

void CancellationToken::on_cancel(std::function<void()> fn) const {
  {
    std::lock_guard lock(state_->m);
    // Flag and list share one lock, so fn is either queued before the swap in cancel() or sees the
    // flag and runs here; it can't be lost between.
    if (!state_->cancelled) {
      state_->callbacks.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

boost::asio::awaitable<void> CancellationToken::cancelled() const {
  auto state = state_;
  std::function<void(std::function<void(std::monostate)>)> start =
      [this](const std::function<void(std::monostate)>& resume) { on_cancel([resume] { resume(std::monostate{}); }); };
  co_await await_external<std::monostate>(std::move(start));
}

}  // namespace brevalon::rt
