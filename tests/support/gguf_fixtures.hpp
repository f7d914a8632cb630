// Tiny GGUF models for tests, written through ggml's gguf API into a folder the test owns. Each
// copies the tokenizer of one of llama.cpp's vocabulary files and adds a one-layer "llama"
// network small enough to load and run in milliseconds on the CPU:
//  - random: random weights, for robustness (any token may come out);
//  - scripted: a bigram machine that greedily emits a chosen token sequence exactly;
//  - router: on the Qwen2 vocabulary, a fixed margin between the "cloud" and "local" logits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vask::test_support {

enum class FixtureVocabulary {
  qwen2,   // ggml-vocab-qwen2.gguf: byte-level BPE, <|im_start|> / <|im_end|> as single tokens
  gemma4,  // ggml-vocab-gemma-4.gguf: <|turn>, <turn|>, <|channel>, <channel|> as single tokens
};

// The vocabulary file in llama.cpp's source tree.
std::filesystem::path vocabulary_file(FixtureVocabulary vocabulary);

// The token ids of `text` in `vocabulary`, special-token text parsed, no begin-of-sequence token.
// Aborts the test program when the vocabulary cannot be loaded.
std::vector<std::int32_t> fixture_tokens(FixtureVocabulary vocabulary, std::string_view text);

// The vocabulary's end-of-sequence token.
std::int32_t fixture_eos_token(FixtureVocabulary vocabulary);

struct RandomModelOptions {
  FixtureVocabulary vocabulary = FixtureVocabulary::qwen2;
  std::uint32_t seed = 1;
  std::uint32_t embedding_length = 64;  // a multiple of 32
  std::uint32_t layer_count = 1;
  std::uint32_t context_length = 4096;
  // Width of each layer's feed-forward network; 0 makes it the embedding length. A wide one
  // makes a prompt slow to evaluate while the file stays small.
  std::uint32_t feed_forward_length = 0;
};

struct ScriptedModelOptions {
  FixtureVocabulary vocabulary = FixtureVocabulary::gemma4;
  // The tokens to emit, in order; each at most once (a bigram machine has one successor per
  // token). Any token outside the script leads to the first script token.
  std::vector<std::int32_t> script;
  // After the last script token: the end-of-sequence token, or the script token at `loop_to`
  // again (a never-ending generation that repeats the script from there).
  bool loop_forever = false;
  std::size_t loop_to = 0;
  bool keep_chat_template = true;  // false drops tokenizer.chat_template from the file
  std::uint32_t context_length = 4096;
};

struct RouterModelOptions {
  // Logit of "cloud" minus logit of "local" at every position; every other token scores 0.
  float cloud_minus_local = 0.0F;
  std::uint32_t context_length = 4096;
};

// Options of a Qwen2-vocabulary model whose on-device capability selection answers the turn itself
// with `text`, as `{"capabilityId":null,"finalResponse":"<text>"}`. Looping forever, it repeats
// `text` inside the still-open answer string: an answer that streams and never ends.
ScriptedModelOptions direct_answer_options(std::string_view text, bool loop_forever = false);

// Each writer creates `folder / file_name` and returns its path; it aborts the test program when
// the file cannot be written or the options are impossible (a repeated script token, an empty
// script), so a broken fixture never passes as a model fault.
std::filesystem::path write_random_model(const std::filesystem::path& folder,
                                         std::string_view file_name,
                                         const RandomModelOptions& options);
std::filesystem::path write_scripted_model(const std::filesystem::path& folder,
                                           std::string_view file_name,
                                           const ScriptedModelOptions& options);
std::filesystem::path write_router_model(const std::filesystem::path& folder,
                                         std::string_view file_name,
                                         const RouterModelOptions& options);

}  // namespace vask::test_support
