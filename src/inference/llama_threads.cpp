#include "inference/llama_threads.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vask::inference {

std::int32_t prefill_thread_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? CPU_COUNT(&allowed)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return std::max(cores, 1);
}

}  // namespace vask::inference
