// Time from exec to the splash page's first paint, and the memory (PSS) of the
// program and its web processes once started. Run under a display:
//   xvfb-run -a build/dev/bench/bench_gui_startup [runs]
#include "gui/program.hpp"

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using brevalon::testing::Program;

// Process ids whose parent chain leads to root (the program's web processes).
std::vector<int> process_tree(int root) {
  std::vector<int> all = {root};
  bool grew = true;
  while (grew) {
    grew = false;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
      const int pid = std::atoi(e->d_name);
      if (pid <= 0 || std::find(all.begin(), all.end(), pid) != all.end()) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto rp = line.rfind(')');
      if (rp == std::string::npos) continue;
      std::istringstream rest(line.substr(rp + 2));
      char state;
      int ppid;
      rest >> state >> ppid;
      if (std::find(all.begin(), all.end(), ppid) != all.end()) {
        all.push_back(pid);
        grew = true;
      }
    }
    if (d) closedir(d);
  }
  return all;
}

long pss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
  return 0;
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<double> paint_ms;
  long pss_total = 0;
  int pss_runs = 0;
  for (int i = 0; i < runs; ++i) {
    const double exec_ms =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    Program p;
    if (!p.started()) {
      std::fprintf(stderr, "the program did not start\n%s\n", p.output().c_str());
      return 1;
    }
    // The page's own paint timing; asked once it has loaded (an evaluation
    // that lands during the first navigation can stall).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    double fcp = -1;
    for (int tries = 0; tries < 100 && fcp < 0; ++tries) {
      auto r =
          p.eval("splash",
                 "const e = performance.getEntriesByType('paint').find((x) => x.name === 'first-contentful-paint');"
                 "return e ? performance.timeOrigin + e.startTime : null;");
      if (r.contains("ok") && r["ok"].is_number())
        fcp = r["ok"].get<double>();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fcp < 0) {
      std::fprintf(stderr, "the splash page reported no paint\n");
      return 1;
    }
    paint_ms.push_back(fcp - exec_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // the main page has loaded too
    long pss = 0;
    for (int pid : process_tree(p.pid())) pss += pss_kib(pid);
    pss_total += pss;
    ++pss_runs;
  }
  std::sort(paint_ms.begin(), paint_ms.end());
  std::printf("exec to splash first paint over %d runs: median %.0f ms, min %.0f ms, max %.0f ms\n", runs,
              paint_ms[paint_ms.size() / 2], paint_ms.front(), paint_ms.back());
  std::printf("PSS of the program and its web processes after start-up: %.1f MiB (mean)\n",
              static_cast<double>(pss_total) / 1024.0 / pss_runs);
  return 0;
}
