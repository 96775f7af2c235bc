// Command round-trip latency: from the page in the real web view, and through
// the test host. Run under a display:
//   xvfb-run -a build/dev/bench/bench_gui_bridge_roundtrip [calls] [command]
#include "bench_support.hpp"
#include "gui/program.hpp"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using brevalon::testing::Program;

void report(const char* where, std::vector<double> ms) {
  using brevalon::bench::percentile;
  std::printf("%-28s n=%zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", where, ms.size(), percentile(ms, 0.5),
              percentile(ms, 0.99), percentile(ms, 1.0));
}

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string command = argc > 2 ? argv[2] : "get_config";
  Program p;
  if (!p.started()) return 1;
  for (int i = 0; i < 200; ++i) {
    if (p.eval("main", "return document.readyState === 'complete' && !!window.__BREVALON__;").value("ok", false)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // In the page: sequential invokes. The page's clock is coarse (about 1 ms),
  // so calls are timed in batches of 20 and each batch gives its mean.
  const std::string loop = "const batches = " + std::to_string(calls / 20) + "; const out = [];"
                          "for (let b = 0; b < batches; b++) { const t = performance.now();"
                          "  for (let i = 0; i < 20; i++) {"
                          "    try { await window.__BREVALON__.invoke('" + command + "'); } catch (e) {} }"
                          "  out.push((performance.now() - t) / 20); }"
                          "return out;";
  auto r = p.request({{"eval", loop}, {"window", "main"}}, std::chrono::seconds(120));
  if (r.contains("ok")) report("web view (batch means of 20)", r["ok"].get<std::vector<double>>());
  else std::fprintf(stderr, "page loop failed: %s\n", r.dump().c_str());

  std::vector<double> host;
  for (int i = 0; i < calls; ++i) {
    const auto t = std::chrono::steady_clock::now();
    p.invoke(command);
    host.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
  }
  report("test host (loopback ws)", host);
  return 0;
}
