// Narrowing the cores a test's threads may run on, so that thread counts can be checked against
// a known mask and timings do not depend on how busy the rest of the machine is.
#pragma once

#include <sched.h>

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace vask::inference {

// The cores the calling thread may run on.
inline std::vector<int> allowed_cores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &mask)) cores.push_back(core);
  }
  return cores;
}

// Runs `body` on a thread of its own limited to the first `count` allowed cores (all of them when
// fewer are allowed); threads it starts inherit the limit. Returns once `body` has.
inline void run_on_cores(std::size_t count, const std::function<void()>& body) {
  std::thread([&] {
    const std::vector<int> cores = allowed_cores();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (std::size_t i = 0; i < count && i < cores.size(); ++i) CPU_SET(cores[i], &mask);
    if (CPU_COUNT(&mask) > 0) sched_setaffinity(0, sizeof mask, &mask);
    body();
  }).join();
}

}  // namespace vask::inference
