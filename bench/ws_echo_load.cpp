// WebSocket echo load: N sessions, each sending a text message and waiting
// for its echo, again and again, for a given time once all are connected.
// Prints messages per second and round-trip latency percentiles.
//   usage: bench_ws_echo_load PORT SESSIONS SECONDS [MESSAGE_BYTES] [THREADS]
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bench_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Lives on main's stack and is reached by every session through a raw pointer, which holds because
// main joins the workers before it returns. The port and the message are set before the loops
// start and only read afterwards, so they need no lock. The vector is guarded by m while sessions
// add to it, and main reads it only after the joins.
struct Shared {
  std::uint16_t port = 0;
  std::string message;
  std::atomic<int> connected{0};
  std::atomic<int> failed{0};
  std::atomic<int> finished{0};
  std::atomic<Clock::rep> deadline{0};  // 0 until every session is connected
  std::atomic<std::uint64_t> messages{0};
  std::mutex m;
  std::vector<double> latencies_us;  // every 16th round trip
};

// One client: connect, wait for the common start, then run round trips until the deadline. An
// exception ends this session alone. The round trips it completed still count, and it still
// reports itself finished.
asio::awaitable<void> session(Shared* s) {
  std::vector<double> sample;
  std::uint64_t n = 0;
  try {
    websocket::stream<tcp::socket> ws(co_await asio::this_coro::executor);
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), s->port}, asio::use_awaitable);
    co_await ws.async_handshake("127.0.0.1", "/ws", asio::use_awaitable);
    ws.text(true);
    s->connected++;
    // Waiting on a timer gives the thread back to its loop, so the other sessions on it can finish
    // their handshakes. A blocking wait here would stall them, and the start with them.
    while (s->deadline.load() == 0) {
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(2));
      co_await t.async_wait(asio::use_awaitable);
    }
    const Clock::time_point end{Clock::duration{s->deadline.load()}};
    boost::beast::flat_buffer buffer;
    // The clock is read only between round trips, so one under way at the deadline is completed
    // and counted.
    while (Clock::now() < end) {
      const auto t0 = Clock::now();
      co_await ws.async_write(asio::buffer(s->message), asio::use_awaitable);
      co_await ws.async_read(buffer, asio::use_awaitable);
      // The reply has to be exactly six bytes longer than the message, 38 for the default 32. Only
      // the length is compared.
      if (buffer.size() != s->message.size() + 6) throw std::runtime_error("unexpected echo");
      // async_read appends to the buffer. Without emptying it the second echo would bring the size
      // from 38 to 76 and fail the check above.
      buffer.consume(buffer.size());
      // n counts every round trip, while the sample takes those numbered 0, 16, 32 and so on.
      if ((n++ & 15) == 0) sample.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
  } catch (const std::exception& e) {
    if (s->failed++ == 0) std::fprintf(stderr, "a session failed: %s\n", e.what());
  }
  // Counts and samples stay local until here, so the timed loop never touches the shared counter
  // or the lock.
  s->messages += n;
  {
    std::lock_guard l(s->m);
    s->latencies_us.insert(s->latencies_us.end(), sample.begin(), sample.end());
  }
  s->finished++;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("a helper of bench/local_server_bench.sh: usage %s PORT SESSIONS SECONDS [MESSAGE_BYTES] [THREADS]\n",
                argv[0]);
    return 0;
  }
  brevalon::bench::raise_open_file_limit();
  Shared s;
  s.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int sessions = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  s.message.assign(argc > 4 ? static_cast<std::size_t>(std::atoi(argv[4])) : 32, 'm');
  const int threads = argc > 5 ? std::atoi(argv[5]) : std::min(4, sessions);

  std::vector<std::unique_ptr<asio::io_context>> loops;
  for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  // Sessions are dealt out in turn: 10 on 4 threads gives 3, 3, 2 and 2. They are spawned before
  // the workers start because run() returns at once on a loop without work.
  for (int i = 0; i < sessions; ++i)
    asio::co_spawn(*loops[static_cast<std::size_t>(i % threads)], session(&s), asio::detached);
  std::vector<std::thread> workers;
  for (auto& l : loops) workers.emplace_back([loop = l.get()] { loop->run(); });

  while (s.connected + s.failed < sessions) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = Clock::now();
  // Storing a nonzero tick count is what releases the waiting sessions.
  s.deadline = (start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
                   .time_since_epoch()
                   .count();
  for (auto& w : workers) w.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("sessions %d (failed %d)  messages %llu  rate %.0f msg/s  round trip p50 %.0f us  p99 %.0f us\n",
              sessions, s.failed.load(), static_cast<unsigned long long>(s.messages.load()),
              static_cast<double>(s.messages.load()) / std::min(elapsed, seconds),
              brevalon::bench::percentile(s.latencies_us, 0.50), brevalon::bench::percentile(s.latencies_us, 0.99));
  return s.failed ? 1 : 0;
}
