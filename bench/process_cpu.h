#pragma once
// CPU time this process has used so far, in seconds (all threads).
#include <ctime>

namespace tibbly::bench {

inline double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace tibbly::bench
