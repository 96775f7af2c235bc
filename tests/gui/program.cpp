/*
 * Starts the program as a child process in a temporary home and drives it over a WebSocket. The
 * constructor merges its output into one pipe, which a reader thread collects, and scans that text
 * for the address line that gives port and token. With those it opens the connection that
 * `request` sends JSON through; the other calls are thin wrappers around it. `stop` ends the
 * process and joins the reader, and the destructor runs it before deleting the home. The output is
 * shared between threads under a mutex, while the socket has no lock, so requests must come from
 * one thread at a time.
 */
#include "gui/program.hpp"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace brevalon::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct Program::Impl {
  int out_fd = -1;
  std::thread reader;
  mutable std::mutex m;
  std::string output;
  std::string token;
  asio::io_context io;
  std::unique_ptr<websocket::stream<asio::ip::tcp::socket>> ws;
  long next_id = 1;
};

Program::Program(Options options) : impl_(std::make_unique<Impl>()) {
  char tmpl[] = "/tmp/brevalon-gui-XXXXXX";
  home_ = mkdtemp(tmpl);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Splits at the first `=` only, so `A=b=c` gives the name `A` and the value `b=c`.
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = home_.string();
  env["XDG_DATA_HOME"] = (home_ / "data").string();
  env["XDG_CONFIG_HOME"] = (home_ / "config").string();
  env["XDG_CACHE_HOME"] = (home_ / "cache").string();
  env["NO_AT_BRIDGE"] = "1";
  // Applied last, so a test's own entries win over the private folders set above.
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into `env_strings`, which must be complete by now: a later push could move
  // the strings.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings = {BREVALON_BINARY};
  for (auto& a : options.args) argv_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps both original descriptors out of the child; the copies made on 1 and 2
  // lose that flag and stay open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, BREVALON_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the reader would never see the end of the output and
  // the join in `stop` would hang.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return;
  }
  pid_ = pid;
  impl_->out_fd = pipe_fds[0];
  impl_->reader = std::thread([impl = impl_.get()] {
    char buf[4096];
    for (;;) {
      ssize_t n = read(impl->out_fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(impl->m);
      impl->output.append(buf, static_cast<size_t>(n));
    }
  });

  // Wait for the test host's address line.
  const std::string marker = "brevalon test host: http://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(impl_->m);
      auto at = impl_->output.find(marker);
      // Waits for the newline too, since a read may deliver only part of the line.
      auto end = at == std::string::npos ? std::string::npos : impl_->output.find('\n', at);
      if (end != std::string::npos) {
        const std::string line = impl_->output.substr(at + marker.size(), end - at - marker.size());
        port_ = static_cast<unsigned short>(std::atoi(line.c_str()));
        impl_->token = line.substr(line.find("token=") + 6);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!port_) return;
  try {
    impl_->ws = std::make_unique<websocket::stream<asio::ip::tcp::socket>>(impl_->io);
    impl_->ws->next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
    impl_->ws->handshake("127.0.0.1", "/bridge?token=" + impl_->token);
  } catch (const std::exception&) {
    // Makes `started()` false although the process runs; `pid_` stays set, so `stop` still ends
    // it.
    port_ = 0;
  }
}

Program::~Program() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

nlohmann::json Program::request(nlohmann::json message, std::chrono::milliseconds timeout) {
  if (!impl_->ws) return {{"err", "not connected"}};
  const long id = impl_->next_id++;
  message["id"] = id;
  try {
    impl_->ws->text(true);
    impl_->ws->write(asio::buffer(message.dump()));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto& sock = impl_->ws->next_layer();
    beast::flat_buffer buffer;
    while (std::chrono::steady_clock::now() < deadline) {
      // Beast has no read timeout on a plain socket: wait for readability first.
      pollfd pfd{sock.native_handle(), POLLIN, 0};
      // Polls in slices of 100 ms, so the deadline is checked again while nothing arrives.
      if (buffer.size() == 0 && poll(&pfd, 1, 100) <= 0) continue;
      impl_->ws->read(buffer);
      auto reply = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      buffer.consume(buffer.size());
      // An answer with another id, such as a late one to a request that timed out, is dropped.
      if (reply.is_object() && reply.contains("id") && reply["id"] == id) {
        reply.erase("id");
        return reply;
      }
    }
  } catch (const std::exception& e) {
    return {{"err", std::string("test host: ") + e.what()}};
  }
  return {{"err", "timed out"}};
}

nlohmann::json Program::invoke(const std::string& cmd, nlohmann::json args) {
  return request({{"cmd", cmd}, {"args", std::move(args)}});
}

nlohmann::json Program::eval(const std::string& window, const std::string& async_body) {
  return request({{"eval", async_body}, {"window", window}});
}

nlohmann::json Program::windows() {
  auto r = request({{"windows", true}});
  return r.contains("ok") ? r["ok"] : nlohmann::json::array();
}

std::optional<nlohmann::json> Program::window(const std::string& label) {
  for (const auto& w : windows())
    if (w.value("label", "") == label) return w;
  return std::nullopt;
}

std::string Program::output() const {
  std::lock_guard lock(impl_->m);
  return impl_->output;
}

// Returns the raw `waitpid` status, to be read with `WIFEXITED` and the like. The program gets
// about 5 s (100 rounds of 50 ms) after SIGTERM, then SIGKILL. A second call finds `pid_` at -1
// and returns -1.
int Program::stop() {
  if (pid_ <= 0) return -1;
  impl_->ws.reset();
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Join before closing: the reader still uses the descriptor until it sees the end of the output.
  if (impl_->reader.joinable()) impl_->reader.join();
  if (impl_->out_fd >= 0) close(impl_->out_fd);
  impl_->out_fd = -1;
  return status;
}

}  // namespace brevalon::testing
