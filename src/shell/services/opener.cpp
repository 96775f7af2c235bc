#include "shell/services/opener.hpp"

#include "platform/child_watch.hpp"
#include "platform/os_error.hpp"
#include "platform/runtime.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

namespace brevalon::shell {
namespace {

struct SpawnActions {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  SpawnActions() {
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Our sockets and files (the local server's port among them) must not
    // live on in a browser the launcher starts.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // Nor the signal mask of the runtime's workers, which block every signal
    // (the browser would ignore a plain kill); ignored signals start at their
    // defaults too.
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnActions() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// What the launcher's end (or its still running at the end of the wait) means.
Status launcher_status(const std::string& name, const process::ChildOutcome& outcome) {
  if (outcome.error != 0) return make_error("failed to wait for " + name + ": " + os_error_text(outcome.error));
  if (!outcome.ended) return {};  // still busy: it has started
  if (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) return {};
  if (WIFEXITED(outcome.status))
    return make_error(name + " could not open the address (exit status " + std::to_string(WEXITSTATUS(outcome.status)) +
                      ")");
  return make_error(name + " ended abnormally");
}

// The call's answer, on the runtime once the launcher has given its outcome.
rt::Task<void> open_address(std::string url, OpenerOptions options, std::shared_ptr<InvokeResponder> responder) {
  std::function<void(std::function<void(Status)>)> start = [&url, &options](std::function<void(Status)> done) {
    launch_opener(url, options, std::move(done));
  };
  const Status s = co_await rt::await_external<Status>(std::move(start));
  if (s)
    responder->resolve("null");
  else
    responder->reject("failed to open the address: " + s.error());
}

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

void launch_opener(std::string_view url, const OpenerOptions& options, std::function<void(Status)> done) {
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
    const int rc = posix_spawnp(&pid, argv[0], &actions.fa, &actions.attr, argv.data(), environ);
    if (rc == ENOENT) continue;  // not installed: try the next
    if (rc != 0) return done(make_error("failed to start " + launcher[0] + ": " + os_error_text(rc)));
    process::ChildWatcher::shared().watch(
        pid, options.wait, [name = launcher[0], done = std::move(done)](const process::ChildOutcome& outcome) {
          done(launcher_status(name, outcome));
        });
    return;
  }
  done(make_error("no program to open addresses was found"));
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
  // The launcher is waited for by the child watcher: the call's task sleeps
  // meanwhile and no worker of the runtime is held.
  inv.app.runtime().spawn(open_address(url, options_, inv.responder));
}

}  // namespace brevalon::shell
