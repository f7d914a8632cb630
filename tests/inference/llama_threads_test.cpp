// Thread counts of the content model's context: prefill follows the cores the worker may run on,
// decode stays at 4.
#include "inference/llama_threads.hpp"

#include <gtest/gtest.h>
#include <llama.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "inference/internal/session.hpp"

namespace vask::inference::worker {
namespace {

TEST(LlamaThreads, PrefillTakesTheAvailableCoresAndDecodeKeepsFour) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  for (const std::size_t allowed : {std::size_t{1}, std::size_t{2}, cpus.size()}) {
    if (allowed > cpus.size()) continue;
    SCOPED_TRACE(allowed);
    // On a thread of its own, so the narrowed mask ends with it.
    std::thread([&] {
      cpu_set_t narrowed;
      CPU_ZERO(&narrowed);
      for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &narrowed);
      ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
      const llama_context_params params = session_context_params(4096);
      EXPECT_EQ(params.n_threads_batch, static_cast<std::int32_t>(allowed));
      EXPECT_EQ(params.n_threads, 4);
      EXPECT_EQ(params.n_batch, 512U);
      EXPECT_EQ(params.n_ctx, 4096U);
    }).join();
  }
}

}  // namespace
}  // namespace vask::inference::worker
