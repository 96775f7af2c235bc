#include "platform/cancellation.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <mutex>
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
    if (!state_->cancelled) {
      state_->callbacks.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

boost::asio::awaitable<void> CancellationToken::cancelled() const {
  auto state = state_;
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        on_cancel([h] {
          auto ex = boost::asio::get_associated_executor(*h);
          boost::asio::post(ex, std::move(*h));
        });
      },
      boost::asio::use_awaitable);
}

}  // namespace brevalon::rt
