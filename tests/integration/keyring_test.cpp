// The storage key in a real Secret Service: gnome-keyring-daemon on a private
// session bus (dbus-run-session), unlocked with a test password. Each step
// runs in a process of its own, as separate runs of the program would.
#include "platform/secrets.hpp"

#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace secrets = brevalon::secrets;
using brevalon::testing::UserDirs;
using secrets::Purpose;

// Starts a program with extra environment and pipes on its standard input and
// output; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int* in, int* out) {
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (!env.contains(kv.substr(0, kv.find('=')))) env_text.push_back(kv);
  }
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  for (auto& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The bus and what it starts may outlive the call briefly: keep the test's
  // own output free of them.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  *in = in_pipe[1];
  *out = out_pipe[0];
  return pid;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A session bus of its own with an unlocked gnome-keyring-daemon on it.
class PrivateKeyring {
 public:
  explicit PrivateKeyring(const std::filesystem::path& root) {
    // The bus lives while the shell inside reads its input.
    session_ = spawn({"dbus-run-session", "--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
                     {}, &session_in_, &session_out_);
    if (session_ < 0) return;
    address_ = read_line(session_out_);
    const auto home = root / "keyring-home";
    std::filesystem::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    int out = -1;
    daemon_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                    {{"DBUS_SESSION_BUS_ADDRESS", address_},
                     {"HOME", home.string()},
                     {"XDG_DATA_HOME", (home / "data").string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()},
                     {"XDG_RUNTIME_DIR", (home / "run").string()}},
                    &daemon_in_, &out);
    if (daemon_ < 0) return;
    // The login keyring's password, then the end of the input.
    (void)!::write(daemon_in_, "test password", 13);
    ::close(daemon_in_);
    daemon_in_ = -1;
    ::close(out);
    for (int i = 0; i < 200 && !owned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ready_ = owned();
  }
  ~PrivateKeyring() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGCONT);
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    if (session_in_ >= 0) ::close(session_in_);
    if (session_out_ >= 0) ::close(session_out_);
    if (session_ > 0) ::waitpid(session_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  // A keyring that no longer answers (its name stays on the bus), and back.
  void stop_answering() { ::kill(daemon_, SIGSTOP); }
  void answer_again() { ::kill(daemon_, SIGCONT); }
  // Locks every collection, as a screen lock or the user may.
  bool lock() {
    return bus_call({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                     "array:objpath:/org/freedesktop/secrets/collection/login"})
               .find("/org/freedesktop/secrets/collection/login") != std::string::npos;
  }

 private:
  bool owned() {
    return bus_call({"/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                    "org.freedesktop.DBus")
               .find("boolean true") != std::string::npos;
  }
  std::string bus_call(std::vector<std::string> call, const std::string& dest = "org.freedesktop.secrets") {
    std::vector<std::string> args = {"dbus-send", "--bus=" + address_, "--print-reply", "--reply-timeout=2000",
                                     "--dest=" + dest};
    args.insert(args.end(), call.begin(), call.end());
    int in = -1, out = -1;
    const pid_t pid = spawn(args, {}, &in, &out);
    if (pid < 0) return {};
    ::close(in);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out);
    ::waitpid(pid, nullptr, 0);
    return text;
  }

  pid_t session_ = -1, daemon_ = -1;
  int session_in_ = -1, session_out_ = -1, daemon_in_ = -1;
  std::string address_;
  bool ready_ = false;
};

// Runs fn in a child process (a new run: no key known yet) and gives its text.
std::string in_new_run(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = fn();
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

// The protected form of plain, or "error: " and why not.
std::string seal(const std::string& plain, Purpose purpose) {
  auto sealed = secrets::protect(plain, purpose);
  return sealed ? *sealed : "error: " + sealed.error();
}

std::string read_back(const std::string& sealed) {
  return in_new_run([&] { return secrets::unprotect(sealed, Purpose::LoginToken).value_or("<absent>"); });
}

std::string write_new() {
  return in_new_run([] {
    auto sealed = secrets::protect("another", Purpose::LoginToken);
    if (sealed) return std::string("written");
    const auto withheld = secrets::check_key_not_withheld();
    return sealed.error() + (withheld ? " | not withheld" : " | withheld");
  });
}

TEST(KeyringStorageKey, LivesInTheKeyringAndIsNeverReplacedWhileItCannotBeReached) {
  UserDirs dirs;
  PrivateKeyring keyring(dirs.root());
  ASSERT_TRUE(keyring.ready())
      << "gnome-keyring-daemon did not come up on a private bus (scripts/setup.sh installs it)";
  dirs.env().set("DBUS_SESSION_BUS_ADDRESS", keyring.address());
  const auto key_file = dirs.config_dir() / "storage.key";
  const auto marker = dirs.config_dir() / "storage.keyring";

  const std::string sealed = in_new_run([] { return seal("the token", Purpose::LoginToken); });
  ASSERT_TRUE(secrets::is_protected(sealed)) << sealed;
  EXPECT_FALSE(std::filesystem::exists(key_file)) << "the keyring holds the key";
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(read_back(sealed), "the token");

  // A keyring that does not answer: the value is absent for that run and
  // writers fail; no second key is made, and the next run reads it again.
  keyring.stop_answering();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_back(sealed), "<absent>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(write_new(), "cannot keep the storage key: the keyring did not answer in time | withheld");
  EXPECT_FALSE(std::filesystem::exists(key_file));
  keyring.answer_again();
  EXPECT_EQ(read_back(sealed), "the token");

  // No keyring at all in a later session: the same.
  {
    UserDirs::write(dirs.root() / "no-bus" / "placeholder", "");
    brevalon::testing::ScopedEnv no_bus;
    no_bus.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    no_bus.set("XDG_RUNTIME_DIR", (dirs.root() / "no-bus").string());
    EXPECT_EQ(read_back(sealed), "<absent>");
    EXPECT_EQ(write_new(),
              "cannot keep the storage key: it is kept in a Secret Service keyring, and none is running | withheld");
    EXPECT_FALSE(std::filesystem::exists(key_file));
  }
  EXPECT_EQ(read_back(sealed), "the token");

  // A locked keyring: its key exists, so it is not replaced either.
  ASSERT_TRUE(keyring.lock());
  EXPECT_EQ(read_back(sealed), "<absent>");
  const std::string locked = write_new();
  EXPECT_EQ(locked.rfind("cannot keep the storage key: ", 0), 0u) << locked;
  EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST(KeyringStorageKey, ProcessesOfOneUserAgreeOnTheKeyringKey) {
  UserDirs dirs;
  PrivateKeyring keyring(dirs.root());
  ASSERT_TRUE(keyring.ready());
  dirs.env().set("DBUS_SESSION_BUS_ADDRESS", keyring.address());
  // First runs started together: one key for all of them.
  constexpr int kRuns = 4;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const std::string line = seal("shared", Purpose::ObsPassword) + "\n";
      (void)!::write(fds[1], line.data(), line.size());
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  ::close(fds[1]);
  for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  std::vector<std::string> sealed;
  for (std::string line; !(line = read_line(fds[0])).empty();) sealed.push_back(line);
  ::close(fds[0]);
  ASSERT_EQ(sealed.size(), static_cast<std::size_t>(kRuns));
  for (const auto& one : sealed)
    EXPECT_EQ(in_new_run([&] { return secrets::unprotect(one, Purpose::ObsPassword).value_or("<absent>"); }), "shared");
  EXPECT_FALSE(std::filesystem::exists(dirs.config_dir() / "storage.key"));
}

// The OBS password as the page sees it, from a new run of the program.
std::string stored_password() {
  return in_new_run([] {
    brevalon::testing::RunningProgram program(brevalon::testing::ProgramOptions::without_start_up());
    return nlohmann::json::parse(program.text("get_config")).value("obs_password", "<none>");
  });
}

TEST(KeyringStorageKey, SettingsAreNotOverwrittenWhileTheKeyringDoesNotAnswer) {
  UserDirs dirs;
  PrivateKeyring keyring(dirs.root());
  ASSERT_TRUE(keyring.ready());
  dirs.env().set("DBUS_SESSION_BUS_ADDRESS", keyring.address());
  const auto config_file = dirs.data_dir() / "config.bin";
  auto set_config = [](nlohmann::json payload) {
    return in_new_run([&] {
      brevalon::testing::RunningProgram program(brevalon::testing::ProgramOptions::without_start_up());
      return program.text("set_config", {{"payload", payload}});
    });
  };
  ASSERT_EQ(set_config({{"obs_password", "obs-secret"}}), "null");
  ASSERT_EQ(stored_password(), "obs-secret");
  const std::string saved = UserDirs::read(config_file);

  keyring.stop_answering();
  // The page shows no password; a save of the form (with that empty
  // password) is refused instead of replacing the stored one.
  EXPECT_EQ(stored_password(), "");
  EXPECT_EQ(set_config({{"obs_password", ""}, {"obs_host", "elsewhere"}}),
            "error: cannot keep the storage key: the keyring did not answer in time");
  EXPECT_EQ(UserDirs::read(config_file), saved);
  keyring.answer_again();
  EXPECT_EQ(stored_password(), "obs-secret");
}

}  // namespace
