/*
 * Reads and raises the process's soft limit on open files; a failed system call is not reported,
 * so the caller goes on under the limit already in force.
 */
#include "platform/descriptors.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace brevalon::process {

void raise_descriptor_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  constexpr rlim_t kEnough = 65536;
  // A hard limit of 4096 gives 4096; 1048576 or no limit gives 65536.
  const rlim_t want = lim.rlim_max == RLIM_INFINITY ? kEnough : std::min(lim.rlim_max, kEnough);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < want) {
    lim.rlim_cur = want;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

std::size_t descriptor_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(lim.rlim_cur);
}

}  // namespace brevalon::process
