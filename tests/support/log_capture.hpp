// Keeps what is logged through platform/log.hpp while it lives: every
// target's events, or only one target's.
#pragma once

#include "platform/log.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::testing {

class LogCapture {
 public:
  struct Entry {
    std::string target;
    log::Level level;
    std::string message;
  };

  // An empty target keeps them all.
  explicit LogCapture(std::string target = {}) : target_(std::move(target)) {
    log::set_sink([this](const log::Event& e) {
      if (!target_.empty() && e.target != target_) return;
      std::lock_guard lock(mutex_);
      entries_.push_back({std::string(e.target), e.level, std::string(e.message)});
    });
  }
  ~LogCapture() { log::set_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : entries()) out.push_back(e.message);
    return out;
  }
  // "LEVEL message" per event, e.g. "INFO Local server stopped gracefully".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& e : entries()) out.push_back(std::string(log::level_name(e.level)) + " " + e.message);
    return out;
  }
  // Whether that event ("LEVEL message") has come, or comes within the time.
  bool wait_for(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (const auto& e : events())
        if (e == event) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::string target_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace brevalon::testing
