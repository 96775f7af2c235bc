/*
 * Reaps child processes on a single thread and reports each outcome to a callback. watch() adds a
 * child under the mutex and wakes the thread through an eventfd; run() then alternates between
 * asking waitpid about the children, making reports with the mutex released, and sleeping in poll
 * until a child ends, a time is due or a wake arrives. The child list and stop flag are shared
 * under that mutex.
 */
#include "platform/child_watch.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace brevalon::process {
namespace {

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

constexpr auto kTimerLook = std::chrono::milliseconds(10);
// A child nobody waits for any more is only reaped: no hurry.
constexpr auto kTimerReap = std::chrono::milliseconds(250);

}  // namespace

ChildWatcher::ChildWatcher(bool use_pidfds)
    : use_pidfds_(use_pidfds), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildWatcher::~ChildWatcher() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  // The thread has been joined, so the list can be read without the lock.
  for (const Child& c : children_)
    if (c.pidfd >= 0) ::close(c.pidfd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

ChildWatcher& ChildWatcher::shared() {
  static ChildWatcher watcher;
  return watcher;
}

void ChildWatcher::watch(pid_t pid, std::chrono::milliseconds limit, std::function<void(ChildOutcome)> done) {
  // Without the eventfd a pidfd is not used either, and the child is looked at on the timer.
  const int pidfd = use_pidfds_ && wake_fd_ >= 0 ? open_pidfd(pid) : -1;
  {
    std::lock_guard lock(m_);
    children_.push_back(Child{pid, pidfd, Clock::now() + limit, std::move(done)});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake();
}

std::size_t ChildWatcher::watched() const {
  std::lock_guard lock(m_);
  return children_.size();
}

void ChildWatcher::wake() const {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

void ChildWatcher::run() {
  pthread_setname_np(pthread_self(), "child-watch");
  std::vector<pollfd> fds;
  std::vector<std::pair<std::function<void(ChildOutcome)>, ChildOutcome>> reports;
  std::unique_lock lock(m_);
  while (!stop_) {
    // Every child is asked: a pass comes only when one ended, a wait is
    // over or a child was added, and there are few of them.
    const auto now = Clock::now();
    std::erase_if(children_, [&](Child& c) {
      int status = 0;
      pid_t got;
      do {
        got = ::waitpid(c.pid, &status, WNOHANG);
      } while (got < 0 && errno == EINTR);
      // The end is checked before the deadline, so a child that ended just after its limit, but
      // before this pass, still counts as ended.
      if (got == 0) {
        // Emptying done makes the report happen once; the child stays listed so that later passes
        // can reap it.
        if (c.done && now >= c.deadline) reports.emplace_back(std::exchange(c.done, nullptr), ChildOutcome{});
        return false;
      }
      if (c.done)
        reports.emplace_back(std::exchange(c.done, nullptr),
                             got == c.pid ? ChildOutcome{true, status, 0} : ChildOutcome{false, 0, errno});
      if (c.pidfd >= 0) ::close(c.pidfd);
      return true;
    });
    if (!reports.empty()) {
      // Callbacks run unlocked because they may call watch() or watched(), which take the same
      // mutex.
      lock.unlock();
      for (auto& [done, outcome] : reports) done(outcome);
      reports.clear();
      lock.lock();
      continue;  // children may have come or gone meanwhile
    }

    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    auto next = Clock::time_point::max();
    for (const Child& c : children_) {
      if (c.pidfd >= 0)
        fds.push_back({c.pidfd, POLLIN, 0});
      else
        next = std::min(next, now + (c.done ? kTimerLook : kTimerReap));
      if (c.done) next = std::min(next, c.deadline);
    }
    // With pidfds and no deadline pending there is nothing to time, so poll sleeps until a
    // descriptor is readable.
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline. Long waits
      // are split: 90 s sleeps 60 s, then a new pass computes the remaining 30.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
      timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    }
    if (wake_fd_ < 0) timeout = timeout < 0 ? 10 : std::min(timeout, 10);  // nothing would wake it
    // A wake sent between this unlock and poll is not lost: the eventfd stays readable until it is
    // read.
    lock.unlock();
    ::poll(fds.data(), fds.size(), timeout);
    // Resets the eventfd's counter, without which the next poll would return at once. The
    // descriptor is non-blocking, so the read returns even when no wake came.
    std::uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    lock.lock();
  }
}

}  // namespace brevalon::process
