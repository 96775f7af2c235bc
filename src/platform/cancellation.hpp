// A cancellation token: a token and all its copies are cancelled together;
// dropping a copy does not cancel it. Tasks can wait until it is cancelled.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>

namespace brevalon::rt {

class CancellationToken {
 public:
  CancellationToken();

  void cancel() const;
  bool is_cancelled() const;

  // Completes once the token is cancelled (at once if it already is).
  boost::asio::awaitable<void> cancelled() const;

  // Runs fn (on the thread that cancels, or at once) when cancelled.
  void on_cancel(std::function<void()> fn) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brevalon::rt
