// The server's state as its handlers share it: changes go through the lock,
// one at a time in arrival order; reads take the JSON form of the last
// completed change, published by that change, without waiting for the lock.
#pragma once

#include "platform/async_mutex.hpp"
#include "platform/runtime.hpp"
#include "server/server_state.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace brevalon::server {

// A text written rarely and read from many threads on every request. Each
// thread keeps a copy and only compares a version number while nothing
// changes, so readers share no written memory and never wait for each other.
class PublishedText {
 public:
  explicit PublishedText(std::string text);
  PublishedText(const PublishedText&) = delete;
  PublishedText& operator=(const PublishedText&) = delete;

  void publish(std::string text);
  // The text of the last completed publish() (or the constructor's).
  std::string read() const;

 private:
  mutable std::mutex m_;  // guards text_ and every store to version_
  std::shared_ptr<const std::string> text_;
  // Drawn from one process-wide sequence: a version names one text of one
  // instance, so a thread's copy can never pass for another instance's text.
  std::atomic<std::uint64_t> version_;
};

class SharedServerState {
 public:
  SharedServerState() : json_(to_json(ServerState{})) {}

  // Runs fn on the state under the lock (arrival order) and publishes the
  // state's JSON form before the lock is released.
  template <class F>
  rt::Task<std::invoke_result_t<F, ServerState&>> update(F fn) {
    return state_.run([this, fn = std::move(fn)](ServerState& s) mutable {
      if constexpr (std::is_void_v<std::invoke_result_t<F, ServerState&>>) {
        fn(s);
        json_.publish(to_json(s));
      } else {
        auto result = fn(s);
        json_.publish(to_json(s));
        return result;
      }
    });
  }

  // The JSON form of the state after the last completed update.
  std::string json() const { return json_.read(); }

 private:
  rt::AsyncMutex<ServerState> state_;
  PublishedText json_;
};

}  // namespace brevalon::server
