// Waiting for child processes without a thread per child: one watcher thread
// sleeps in poll() on the children's process descriptors (pidfds) and reports
// each child's end, or that it still runs when its caller's time is up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brevalon::process {

// What became of a watched child by the end of its wait.
struct ChildOutcome {
  bool ended = false;  // it ended; status is waitpid's status
  int status = 0;
  int error = 0;  // errno when it could not be waited for (someone else reaped it)
};

class ChildWatcher {
 public:
  using Clock = std::chrono::steady_clock;

  // Without pidfds (kernels before 5.3, or a sandbox that refuses them) the
  // children are looked at every 10 ms while someone waits for them.
  explicit ChildWatcher(bool use_pidfds = true);
  // Stops the thread; reports not yet made are dropped.
  ~ChildWatcher();
  ChildWatcher(const ChildWatcher&) = delete;
  ChildWatcher& operator=(const ChildWatcher&) = delete;

  // The program's watcher; its thread starts with the first child.
  static ChildWatcher& shared();

  // Calls `done` once, on the watcher's thread: when the child ends within
  // `limit`, or when the limit has passed and it still runs. A child still
  // running then is reaped once it ends, so none stays behind as a zombie.
  void watch(pid_t pid, std::chrono::milliseconds limit, std::function<void(ChildOutcome)> done);

  // Children not yet reaped (for tests).
  std::size_t watched() const;

 private:
  struct Child {
    pid_t pid;
    int pidfd;  // -1: looked at on a timer
    Clock::time_point deadline;
    std::function<void(ChildOutcome)> done;  // empty once reported
  };
  void run();
  void wake() const;

  const bool use_pidfds_;
  int wake_fd_ = -1;  // an eventfd: a new child or the stop
  mutable std::mutex m_;
  std::vector<Child> children_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace brevalon::process
