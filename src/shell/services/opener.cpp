#include "shell/services/opener.hpp"

#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brevalon::shell {
namespace {

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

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

}  // namespace

bool opener_allows(std::string_view url) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(url.begin(), url.end(), pattern);
}

Status launch_opener(std::string_view url, const OpenerOptions& options) {
  std::string last = "no program to open addresses was found";
  for (const auto& launcher : options.launchers) {
    if (launcher.empty()) continue;
    std::vector<std::string> args = launcher;
    args.emplace_back(url);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnActions actions;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions.fa, nullptr, argv.data(), environ);
    if (rc == ENOENT) continue;  // not installed: try the next
    if (rc != 0) return make_error("failed to start " + launcher[0] + ": " + os_error(rc));

    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return make_error("failed to wait for " + launcher[0] + ": " + os_error(errno));
      if (std::chrono::steady_clock::now() >= deadline) return {};  // still busy: it has started
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status)) return make_error(launcher[0] + " could not open the address (exit status " +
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
