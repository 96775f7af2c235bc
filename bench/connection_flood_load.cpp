// A flood of silent connections against a local server whose descriptors run
// out (start it with a hard limit of 1,024, as bench/connection_flood.sh
// does): WebSocket sessions take all the slots they may, then silent peers
// come at a steady rate while fresh "/health" requests are timed and
// keep-alive clients idle 1 s between requests.
//   usage: bench_connection_flood_load PORT [FLOOD_PER_S=200] [SECONDS=15]
#include "bench_support.hpp"
#include "support/loopback_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::uint16_t g_port = 0;

// A connection whose reads give up after the given time.
int connect_server(int timeout_s) {
  const int fd = brevalon::testing::connect_loopback(g_port);
  if (fd < 0) return -1;
  timeval tv{timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// One WebSocket handshake: the status of the answer, 0 when none came.
int open_session(int fd) {
  brevalon::testing::send_all(fd,
                              "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  std::string head;
  char c;
  while (!head.ends_with("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1) head += c;
  return head.starts_with("HTTP/1.1 ") ? std::atoi(head.c_str() + 9) : 0;
}

// Reads one response with a Content-Length; false if the connection ended first.
bool read_response(int fd) {
  std::string got;
  char buf[2048];
  for (;;) {
    const auto end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto at = got.find("content-length: ");
      if (at == std::string::npos || at > end) return false;
      const std::size_t length = std::strtoul(got.c_str() + at + 16, nullptr, 10);
      if (got.size() >= end + 4 + length) return got.starts_with("HTTP/1.1 200 ");
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// One GET /health on a fresh connection: its time in milliseconds, -1 if it failed.
double timed_health() {
  const auto t0 = Clock::now();
  const int fd = connect_server(60);
  if (fd < 0) return -1;
  brevalon::testing::send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const bool ok = read_response(fd);
  ::close(fd);
  return ok ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count() : -1;
}

// Silent peers at a steady rate; those the server closes are closed here too.
class Flood {
 public:
  explicit Flood(int per_s) : thread_([this, per_s] { run(per_s); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (const pollfd& p : open_) ::close(p.fd);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  int opened() const { return opened_.load(); }
  int closed_by_server() const { return closed_.load(); }

 private:
  void run(int per_s) {
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / per_s));
    auto next = Clock::now();
    while (!stop_) {
      const int fd = brevalon::testing::connect_loopback(g_port);
      if (fd >= 0) {
        open_.push_back({fd, POLLIN, 0});
        ++opened_;
      }
      ::poll(open_.data(), open_.size(), 0);
      std::erase_if(open_, [this](const pollfd& p) {
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
        ::close(p.fd);
        ++closed_;
        return true;
      });
      next += step;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0}, closed_{0};
  std::vector<pollfd> open_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("a helper of bench/connection_flood.sh: usage %s PORT [FLOOD_PER_S] [SECONDS]\n", argv[0]);
    return 0;
  }
  brevalon::bench::raise_open_file_limit();
  g_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int per_s = argc > 2 ? std::atoi(argv[2]) : 200;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 15;

  std::vector<int> sessions;
  for (int status = 101; status == 101;) {
    const int fd = connect_server(10);
    if (fd < 0) break;
    status = open_session(fd);
    if (status == 101)
      sessions.push_back(fd);
    else
      ::close(fd);
  }
  std::printf("%zu WebSocket sessions held\n", sessions.size());

  std::vector<double> health;
  int health_failed = 0, kept = 0, cut = 0;
  std::mutex m;
  {
    const auto flood_start = Clock::now();
    Flood flood(per_s);
    std::this_thread::sleep_for(1s);  // the slots left for plain requests fill up
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // Keep-alive clients that idle 1 s between requests, each on a new
    // connection once the server has cut its last one.
    std::vector<std::thread> keep_alive;
    for (int i = 0; i < 4; ++i) {
      keep_alive.emplace_back([&] {
        const std::string req = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
        while (Clock::now() < end) {
          const int fd = connect_server(60);
          if (fd < 0) continue;
          brevalon::testing::send_all(fd, req);
          // The first answer comes when the connection gets its slot.
          for (bool first = true; Clock::now() < end; first = false) {
            if (!first) {
              std::this_thread::sleep_for(1s);
              brevalon::testing::send_all(fd, req);
            }
            const bool ok = read_response(fd);
            if (!first) {
              std::lock_guard l(m);
              (ok ? kept : cut) += 1;
            }
            if (!ok) break;
          }
          ::close(fd);
        }
      });
    }
    // A fresh "/health" every 100 ms, each on a connection of its own.
    std::vector<std::thread> requests;
    for (auto next = Clock::now(); next < end; next += 100ms) {
      std::this_thread::sleep_until(next);
      requests.emplace_back([&] {
        const double ms = timed_health();
        std::lock_guard l(m);
        if (ms < 0)
          ++health_failed;
        else
          health.push_back(ms);
      });
    }
    for (auto& t : requests) t.join();
    for (auto& t : keep_alive) t.join();
    const double flood_s = std::chrono::duration<double>(Clock::now() - flood_start).count();
    std::printf("flood: %d silent peers in %.1f s (%.0f/s), %d of them closed by the server\n", flood.opened(), flood_s,
                flood.opened() / flood_s, flood.closed_by_server());
  }
  using brevalon::bench::percentile;
  const std::size_t answered = health.size();
  std::printf("fresh /health under the flood: %zu answered, %d failed; p50 %.1f ms  p99 %.1f ms  max %.1f ms\n",
              answered, health_failed, percentile(health, 0.5), percentile(health, 0.99), percentile(health, 1.0));
  std::printf("keep-alive clients, a request after 1 s idle: answered %d, connection cut %d\n", kept, cut);
  for (int fd : sessions) ::close(fd);
  return 0;
}
