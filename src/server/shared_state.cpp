#include "server/shared_state.hpp"

namespace brevalon::server {

namespace {

constexpr std::size_t kKeptPerThread = 4096;

std::atomic<std::uint64_t> g_next_version{1};

std::uint64_t next_version() { return g_next_version.fetch_add(1, std::memory_order_relaxed); }

struct ThreadCopy {
  std::uint64_t version = 0;
  std::string text;
};
thread_local ThreadCopy t_copy;

}  // namespace

PublishedText::PublishedText(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))), version_(next_version()) {}

void PublishedText::publish(std::string text) {
  auto fresh = std::make_shared<const std::string>(std::move(text));
  std::shared_ptr<const std::string> old;
  {
    std::lock_guard lock(m_);
    old = std::exchange(text_, std::move(fresh));
    version_.store(next_version(), std::memory_order_release);
  }
}

std::string PublishedText::read() const {
  if (version_.load(std::memory_order_acquire) != t_copy.version) {
    std::lock_guard lock(m_);
    // A large text (an overlay id can be almost as long as a request body)
    // is not kept on every thread for as long as the thread lives.
    if (text_->size() > kKeptPerThread) {
      t_copy = {};
      return *text_;
    }
    t_copy.text = *text_;
    t_copy.version = version_.load(std::memory_order_relaxed);
  }
  return t_copy.text;
}

}  // namespace brevalon::server
