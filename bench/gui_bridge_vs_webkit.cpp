// Command round trip from the page, beside a bare WebKitGTK script-message
// handler measured in the same run. Starts the development backend on its
// port, so run it isolated and under a display:
//   isolated xvfb-run -a build/dev/bench/bench_gui_bridge_vs_webkit [rounds] [calls] [command]
//
// The program is measured from its main window once the backend has answered
// (the splash closed), the anchor from a static page in a window of its own.
// Both pages call one message after the other. A preloaded library stamps
// every reply on the native side (support/reply_clock.cpp), so the gap between
// two replies is one whole round trip of a single call, to the microsecond;
// the page's own clock has only milliseconds and gives batch means. Rounds
// alternate between the program and the anchor after a warm-up of each.
#include "bench_support.hpp"
#include "gui/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using brevalon::bench::percentile;
using brevalon::testing::Program;

namespace {

// The stamps one process writes (see support/reply_clock.cpp): two series,
// replies and arrivals, each a count and then nanoseconds.
class ReplyClock {
 public:
  enum Series { kReplies = 0, kArrivals = 1 };
  static constexpr std::size_t kSlots = std::size_t{1} << 20;

  explicit ReplyClock(std::filesystem::path path) : path_(std::move(path)) {}
  ~ReplyClock() {
    if (map_) munmap(map_, bytes_);
  }
  const std::string& path() const { return path_.native(); }
  std::uint64_t count(Series s) {
    if (!attach()) return 0;
    return std::min<std::uint64_t>(__atomic_load_n(&series(s)[0], __ATOMIC_ACQUIRE), kSlots);
  }
  std::uint64_t at(Series s, std::uint64_t i) { return series(s)[1 + i]; }
  // Gaps in milliseconds between the replies numbered [from, to).
  std::vector<double> gaps(std::uint64_t from, std::uint64_t to) {
    std::vector<double> out;
    for (std::uint64_t i = from + 1; i < to; ++i)
      out.push_back(static_cast<double>(at(kReplies, i) - at(kReplies, i - 1)) / 1e6);
    return out;
  }

 private:
  std::uint64_t* series(Series s) { return map_ + s * (kSlots + 1); }
  bool attach() {
    if (map_) return true;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes_ = static_cast<std::size_t>(lseek(fd, 0, SEEK_END));
    void* m = bytes_ ? mmap(nullptr, bytes_, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (m == MAP_FAILED) return false;
    map_ = static_cast<std::uint64_t*>(m);
    return true;
  }
  std::filesystem::path path_;
  std::uint64_t* map_ = nullptr;
  std::size_t bytes_ = 0;
};

// A helper process with pipes on its standard input and output.
class Child {
 public:
  Child(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    for (const auto& e : extra_env) env_strings.push_back(e);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Child() {
    if (to_) fclose(to_);
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (from_) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  std::string line() {
    char* buf = nullptr;
    size_t cap = 0;
    const ssize_t n = from_ ? getline(&buf, &cap, from_) : -1;
    std::string s = n > 0 ? std::string(buf, static_cast<std::size_t>(n) - 1) : std::string();
    free(buf);
    return s;
  }
  // The bare helper: one async-function body per line in, one JSON line out.
  nlohmann::json eval(const std::string& body) {
    std::fprintf(to_, "%s\n", body.c_str());
    std::fflush(to_);
    return nlohmann::json::parse(line(), nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// calls sequential calls; answers the batch means of 20 (page clock).
std::string page_loop(const std::string& call, int calls) {
  return "const out = []; for (let b = 0; b < " + std::to_string(calls / 20) +
         "; b++) { const t = performance.now(); for (let i = 0; i < 20; i++) { try { await " + call +
         "; } catch (e) {} } out.push((performance.now() - t) / 20); } return out;";
}

struct Side {
  std::string name;
  std::vector<double> gaps;         // every single call of every round
  std::vector<double> held;         // arrival to reply on the native side
  std::vector<double> round_p50;    // one per round
  std::vector<double> batch_means;  // page clock
};

void add_round(Side& side, std::vector<double> gaps, std::vector<double> held, const nlohmann::json& batches) {
  side.held.insert(side.held.end(), held.begin(), held.end());
  side.round_p50.push_back(percentile(gaps, 0.5));
  side.gaps.insert(side.gaps.end(), gaps.begin(), gaps.end());
  if (batches.is_array())
    for (const auto& b : batches) side.batch_means.push_back(b.get<double>());
}

void print_side(Side& s) {
  std::printf("%-34s %7zu %8.3f %8.3f %8.3f %8.3f %8.3f %10.3f %9.3f\n", s.name.c_str(), s.gaps.size(),
              percentile(s.gaps, 0.1), percentile(s.gaps, 0.5), percentile(s.gaps, 0.9), percentile(s.gaps, 0.99),
              percentile(s.round_p50, 0.5), percentile(s.batch_means, 0.5), percentile(s.held, 0.5));
}

// The machine's load averages, to print beside the figures.
std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  char buf[64] = {};
  if (f) {
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    std::fclose(f);
  }
  std::string s(buf);
  const auto third = s.find(' ', s.find(' ', s.find(' ') + 1) + 1);
  return third == std::string::npos ? s : s.substr(0, third);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 6;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string command = argc > 3 ? argv[3] : "get_config";

  char tmpl[] = "/tmp/brevalon-bridge-bench-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  ReplyClock program_clock(dir / "program.clock");
  ReplyClock bare_clock(dir / "bare.clock");
  const std::string preload = std::string("LD_PRELOAD=") + REPLY_CLOCK_LIB;

  // The development backend, so that the program closes its splash and shows
  // its main window: both pages are then static, visible pages.
  Child backend({"node", BREVALON_SOURCE_DIR "/devbackend/server.mjs"}, {});
  if (backend.line().find("listening") == std::string::npos) {
    std::fprintf(stderr, "the development backend did not start (is port 8443 taken? run this isolated)\n");
    return 1;
  }
  Program::Options options;
  options.env = {{"LD_PRELOAD", REPLY_CLOCK_LIB}, {"BENCH_REPLY_CLOCK", program_clock.path()}};
  Program program(options);
  if (!program.started()) {
    std::fprintf(stderr, "the program did not start\n%s\n", program.output().c_str());
    return 1;
  }
  Child bare({BARE_BRIDGE_HELPER}, {preload, "BENCH_REPLY_CLOCK=" + bare_clock.path(), "NO_AT_BRIDGE=1"});
  if (bare.line() != "ready") {
    std::fprintf(stderr, "the bare WebKitGTK helper did not start\n");
    return 1;
  }
  const std::string window = "main";
  bool shown = false;
  for (int i = 0; i < 600 && !shown; ++i) {
    auto w = program.window(window);
    shown =
        w && w->value("visible", false) &&
        program.eval(window, "return document.readyState === 'complete' && !!window.__BREVALON__;").value("ok", false);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!shown) {
    std::fprintf(stderr, "the main window did not show\n%s\n", program.output().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the page settles

  const std::string program_call = "window.__BREVALON__.invoke('" + command + "')";
  // The anchor posts what the program's page posts for the same call.
  const std::string bare_call = "window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ s: '" +
                                std::string(64, '0') + "', c: '" + command + "', a: {} }))";
  auto run_program = [&](int n) {
    return program.request({{"eval", page_loop(program_call, n)}, {"window", window}}, std::chrono::seconds(300));
  };
  auto run_bare = [&](int n) { return bare.eval(page_loop(bare_call, n)); };

  // Warm-up: the first calls compile the page's code and the native paths.
  if (auto r = run_program(500); !r.contains("ok")) {
    std::fprintf(stderr, "page loop failed: %s\n", r.dump().c_str());
    return 1;
  }
  bare.eval(page_loop(bare_call, 500));

  const std::string load_before = load_average();
  Side ours;
  ours.name = "program: invoke('" + command + "')";
  Side anchor;
  anchor.name = "bare WebKitGTK message handler";
  for (int round = 0; round < rounds; ++round) {
    // Alternate which side goes first.
    for (int k = 0; k < 2; ++k) {
      const bool program_turn = (round + k) % 2 == 0;
      ReplyClock& clock = program_turn ? program_clock : bare_clock;
      const std::uint64_t from = clock.count(ReplyClock::kReplies);
      const std::uint64_t arrivals_from = clock.count(ReplyClock::kArrivals);
      nlohmann::json r = program_turn ? run_program(calls) : run_bare(calls);
      const std::uint64_t to = clock.count(ReplyClock::kReplies);
      const std::uint64_t arrivals_to = clock.count(ReplyClock::kArrivals);
      // Arrival k goes with reply k when nothing else called meanwhile.
      std::vector<double> held;
      if (arrivals_to - arrivals_from == to - from)
        for (std::uint64_t i = 0; i < to - from; ++i)
          held.push_back(static_cast<double>(clock.at(ReplyClock::kReplies, from + i) -
                                             clock.at(ReplyClock::kArrivals, arrivals_from + i)) /
                         1e6);
      nlohmann::json batches = program_turn ? (r.contains("ok") ? r["ok"] : nlohmann::json()) : r;
      add_round(program_turn ? ours : anchor, clock.gaps(from, to), std::move(held), batches);
    }
  }

  std::printf("bridge round trip of single calls (ms): %d rounds x %d calls each, interleaved, after a warm-up\n",
              rounds, calls);
  std::printf("load average (1, 5, 15 min): %s before, %s after\n", load_before.c_str(), load_average().c_str());
  std::printf("%-34s %7s %8s %8s %8s %8s %8s %10s %9s\n", "", "calls", "p10", "p50", "p90", "p99", "p50 med",
              "page mean", "held p50");
  print_side(ours);
  print_side(anchor);
  const double ratio = percentile(ours.round_p50, 0.5) / percentile(anchor.round_p50, 0.5);
  std::printf("ratio of p50 (median of the rounds' p50): %.2f  (target <= 1.2)\n", ratio);
  std::printf(
      "(p50 med: median over rounds of each round's p50; page mean: median batch mean of 20 calls on the page's "
      "clock; held: native arrival to reply)\n");

  std::vector<double> host;
  for (int i = 0; i < 500; ++i) {
    const auto t = std::chrono::steady_clock::now();
    program.invoke(command);
    host.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
  }
  std::printf("through the test host (loopback WebSocket, for reference): p50 %.3f ms, p99 %.3f ms\n",
              percentile(host, 0.5), percentile(host, 0.99));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
