// Small pieces the benchmarks share.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace brevalon::bench {

// Lets this process open as many descriptors as its hard limit allows.
inline void raise_open_file_limit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

// The p-quantile (0 ≤ p ≤ 1) of the samples, which it sorts; 0 for none.
inline double percentile(std::vector<double>& samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
}

}  // namespace brevalon::bench
