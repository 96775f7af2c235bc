#include "shell/services/opener.hpp"

#include "platform/os_error.hpp"

#include <boost/asio/post.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace brevalon::shell {
namespace {

struct SpawnActions {
  posix_spawn_file_actions_t fa;
  SpawnActions() {
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Our sockets and files (the local server's port among them) must not
    // live on in a browser the launcher starts.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&fa); }
};

// Collects launchers that were still running when their caller stopped
// waiting, so none is left behind as a zombie. One thread, started with the
// first such launcher, looks for ended ones a few times a second.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper reaper;
    return reaper;
  }
  void adopt(pid_t pid) {
    std::lock_guard lock(m_);
    pids_.push_back(pid);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    cv_.notify_all();
  }
  ~Reaper() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(m_);
    while (!stop_) {
      std::erase_if(pids_, [](pid_t pid) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
      });
      if (pids_.empty())
        cv_.wait(lock, [this] { return stop_ || !pids_.empty(); });
      else
        cv_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; });
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<pid_t> pids_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

bool opener_allows(std::string_view url) {
  // ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ without a regex engine (whose
  // backtracking recurses once per character): a prefix, one word character,
  // then at least one character that is not a line break.
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!url.starts_with(prefix)) continue;
    const std::string_view rest = url.substr(prefix.size());
    return rest.size() >= 2 && word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
  }
  return false;
}

Status launch_opener(std::string_view url, const OpenerOptions& options) {
  std::string last = "no program to open addresses was found";
  for (const auto& launcher : options.launchers) {
    if (launcher.empty()) continue;
    std::vector<std::string> args = launcher;
    args.emplace_back(url);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnActions actions;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions.fa, nullptr, argv.data(), environ);
    if (rc == ENOENT) continue;  // not installed: try the next
    if (rc != 0) return make_error("failed to start " + launcher[0] + ": " + os_error_text(rc));

    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR)
        return make_error("failed to wait for " + launcher[0] + ": " + os_error_text(errno));
      if (std::chrono::steady_clock::now() >= deadline) {
        // Still busy: it has started. It is collected once it ends.
        Reaper::instance().adopt(pid);
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status))
      return make_error(launcher[0] + " could not open the address (exit status " +
                        std::to_string(WEXITSTATUS(status)) + ")");
    return make_error(launcher[0] + " ended abnormally");
  }
  return make_error(last);
}

void ShellOpener::handle(PluginCall& call) {
  auto& inv = call.invocation;
  if (call.command != "open") return Plugin::handle(call);
  if (inv.body.is_raw() || !inv.body.json().is_object() || !inv.body.json().contains("url") ||
      !inv.body.json()["url"].is_string())
    return inv.responder->reject("invalid args for command open: missing url");
  const std::string url = inv.body.json()["url"].get<std::string>();
  // The address stays out of the texts: the page logs them, and the login
  // address carries its session id.
  if (!opener_allows(url)) return inv.responder->reject("the address is not allowed to be opened");
  // Waiting for the launcher must not hold up the page's other calls.
  boost::asio::post(inv.app.runtime().executor(), [url, options = options_, responder = inv.responder] {
    Status s = launch_opener(url, options);
    if (s)
      responder->resolve("null");
    else
      responder->reject("failed to open the address: " + s.error());
  });
}

}  // namespace brevalon::shell
