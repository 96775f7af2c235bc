// Slow and silent peers against a running local server: many connections
// that send nothing, bodies and heads trickled a byte at a time. Meanwhile
// ordinary requests are timed, and the server's memory is read from /proc.
//   usage: bench_slow_clients_load PORT SERVER_PID [SILENT=10000] [TRICKLERS=100] [WAIT_FOR_CUTOFF_S=35]
#include "bench_support.hpp"
#include "support/loopback_socket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

std::uint16_t g_port = 0;

int connect_server() { return brevalon::testing::connect_loopback(g_port); }

// Resident memory as the kernel reports it: takes the first word of each line as the key and skips
// the rest of the line until VmRSS turns up. Gives -1 when the process is gone or has no such
// line.
long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long v = 0;
      in >> v;
      return v;
    }
    in.ignore(4096, '\n');
  }
  return -1;
}

// One GET /health on a fresh connection; the time in microseconds, or -1.
double timed_request() {
  const auto t0 = Clock::now();
  const int fd = connect_server();
  if (fd < 0) return -1;
  // "Connection: close" makes the end of the stream mark the end of the answer, so the loop below
  // needs no length parsing.
  const std::string req = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the benchmark. A short send counts as a failure too.
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return -1;
  }
  std::string got;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!got.starts_with("HTTP/1.1 200 ")) return -1;
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Sends the requests one after the other. Failures are counted but kept out of the percentiles:
// with 300 good samples p99 is the sorted sample at index 297, and with none every figure prints
// as 0.
void measure(const char* label, int count) {
  std::vector<double> t;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const double us = timed_request();
    if (us < 0)
      ++failed;
    else
      t.push_back(us);
  }
  using brevalon::bench::percentile;
  std::printf("%-34s %d requests: failed %d  p50 %.0f us  p99 %.0f us  max %.0f us\n", label, count, failed,
              percentile(t, 0.5), percentile(t, 0.99), percentile(t, 1.0));
  std::fflush(stdout);
}

// Checks without waiting: 0 bytes means an orderly close, EAGAIN means the connection is open with
// nothing to read, and other errors, such as a reset, count as closed.
bool closed_by_peer(int fd) {
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("a helper of bench/local_server_bench.sh: usage %s PORT SERVER_PID [SILENT] [TRICKLERS] [WAIT_S]\n",
                argv[0]);
    return 0;
  }
  // Must come before the connections are opened: each takes a descriptor here, and the defaults
  // need 10,000 silent plus 200 trickling ones.
  brevalon::bench::raise_open_file_limit();
  g_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int pid = std::atoi(argv[2]);
  const int silent_count = argc > 3 ? std::atoi(argv[3]) : 10000;
  const int tricklers = argc > 4 ? std::atoi(argv[4]) : 100;
  const int wait_s = argc > 5 ? std::atoi(argv[5]) : 35;

  std::printf("server RSS before: %ld KiB\n", rss_kib(pid));
  measure("ordinary requests, no load:", 300);

  std::vector<int> silent;
  const auto t0 = Clock::now();
  for (int i = 0; i < silent_count; ++i) {
    const int fd = connect_server();
    // Failed connects are left out, so the reports below use the vector's size and not the
    // requested count.
    if (fd >= 0) silent.push_back(fd);
  }
  std::printf("%zu silent connections open after %.2f s\n", silent.size(),
              std::chrono::duration<double>(Clock::now() - t0).count());

  std::vector<int> slow_bodies, slow_heads;
  // The promised body cannot complete during a run: at one byte per 100 ms, 2,000,000 bytes would
  // take about 55 hours.
  const std::string body_head =
      "POST /command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n\r\n";
  for (int i = 0; i < tricklers; ++i) {
    int b = connect_server();
    if (b >= 0) {
      ::send(b, body_head.data(), body_head.size(), MSG_NOSIGNAL);
      slow_bodies.push_back(b);
    }
    // Nothing is sent here; the trickler supplies the head one "G" at a time, so its closing blank
    // line never comes.
    int h = connect_server();
    if (h >= 0) slow_heads.push_back(h);
  }
  std::atomic<bool> stop{false};
  // The thread reads both vectors without a lock, which holds because they are filled before it
  // starts and left unchanged while it runs.
  std::thread trickler([&] {
    while (!stop) {
      // MSG_DONTWAIT keeps one full socket buffer from stalling the other peers. Results are
      // ignored, since the server may cut these connections at any time.
      for (int fd : slow_bodies) ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int fd : slow_heads) ::send(fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::printf("server RSS with %zu silent + %zu trickling peers: %ld KiB\n", silent.size(),
              slow_bodies.size() + slow_heads.size(), rss_kib(pid));
  measure("ordinary requests, under that load:", 300);

  if (wait_s > 0) {
    // The trickler goes on sending through this wait, so the counts below set idle peers apart
    // from slow but active ones.
    std::this_thread::sleep_for(std::chrono::seconds(wait_s));
    int silent_closed = 0, bodies_closed = 0, heads_closed = 0;
    for (int fd : silent) silent_closed += closed_by_peer(fd);
    for (int fd : slow_bodies) bodies_closed += closed_by_peer(fd);
    for (int fd : slow_heads) heads_closed += closed_by_peer(fd);
    std::printf("after %d s: closed by the server: silent %d/%zu, trickled bodies %d/%zu, trickled heads %d/%zu\n",
                wait_s, silent_closed, silent.size(), bodies_closed, slow_bodies.size(), heads_closed,
                slow_heads.size());
    std::printf("server RSS then: %ld KiB\n", rss_kib(pid));
    measure("ordinary requests, afterwards:", 300);
  }
  // The trickler has to end before the descriptors are closed, or it could send on a number that
  // is closed or already reused.
  stop = true;
  trickler.join();
  for (int fd : silent) ::close(fd);
  for (int fd : slow_bodies) ::close(fd);
  for (int fd : slow_heads) ::close(fd);
  // Gives the server a moment to notice the closed connections before its memory is read.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::printf("server RSS after all closed: %ld KiB\n", rss_kib(pid));
  return 0;
}
