// The settings of the content model's llama.cpp context. Prompts are evaluated in batches of 512
// tokens. Prefill (a batch of prompt tokens) is compute-bound and takes every core the caller may
// run on; decode (one token at a time) is memory-bound and keeps 4 threads, which measured
// fastest on 8 cores, or fewer when fewer cores are available (more threads than cores only
// contend).
#pragma once

#include <cstdint>

struct llama_context_params;

namespace vask::inference {

inline constexpr std::int32_t kBatchTokens = 512;
inline constexpr std::int32_t kDecodeThreads = 4;

// The cores in the calling thread's affinity mask (the machine's hardware threads when the mask
// cannot be read); at least 1.
std::int32_t prefill_thread_count();

// The parameters of a content-model context of `context_tokens` tokens for one sequence, with
// the batch and thread counts above: prefill threads are the calling thread's cores, decode
// threads min(kDecodeThreads, those cores).
llama_context_params content_context_params(std::uint32_t context_tokens);

}  // namespace vask::inference
