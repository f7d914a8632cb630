// How many CPU threads llama.cpp computes with. Prefill (a batch of prompt tokens) is
// compute-bound and takes every core the caller may run on; decode (one token at a time) is
// memory-bound and keeps 4, which measured fastest on 8 cores.
#pragma once

#include <cstdint>

namespace vask::inference {

inline constexpr std::int32_t kDecodeThreads = 4;

// The cores in the calling thread's affinity mask (the machine's hardware threads when the mask
// cannot be read); at least 1.
std::int32_t prefill_thread_count();

}  // namespace vask::inference
