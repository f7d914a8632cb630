#include "inference/context_settings.hpp"

#include <llama.h>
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

llama_context_params content_context_params(std::uint32_t context_tokens) {
  llama_context_params params = llama_context_default_params();
  params.n_ctx = context_tokens;
  params.n_batch = kBatchTokens;
  params.n_ubatch = kBatchTokens;
  params.n_seq_max = 1;
  const std::int32_t cores = prefill_thread_count();
  params.n_threads = std::min(kDecodeThreads, cores);
  params.n_threads_batch = cores;
  params.swa_full = true;
  return params;
}

}  // namespace vask::inference
