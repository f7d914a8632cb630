// The content model's context settings: prefill threads follow the cores the worker may run on,
// decode takes at most 4 of them.
#include "inference/context_settings.hpp"

#include <gtest/gtest.h>
#include <llama.h>

#include <algorithm>

#include "inference/cpu_affinity.hpp"

namespace vask::inference {
namespace {

TEST(ContentContextParams, PrefillTakesTheAvailableCoresAndDecodeAtMostFour) {
  const std::size_t available = allowed_cores().size();
  ASSERT_GT(available, 0U);
  for (const std::size_t cores : {std::size_t{1}, std::size_t{2}, available}) {
    if (cores > available) continue;
    SCOPED_TRACE(cores);
    run_on_cores(cores, [&] {
      const llama_context_params params = content_context_params(4096);
      EXPECT_EQ(params.n_threads_batch, static_cast<std::int32_t>(cores));
      EXPECT_EQ(params.n_threads, static_cast<std::int32_t>(std::min<std::size_t>(cores, 4)));
      EXPECT_EQ(params.n_batch, 512U);
      EXPECT_EQ(params.n_ctx, 4096U);
    });
  }
}

}  // namespace
}  // namespace vask::inference
