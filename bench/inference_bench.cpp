// Local inference speed: our whole completion path (worker, session, sampler chain, stream
// decoder, callback, receipt) against a minimal direct llama.cpp loop on the same model file,
// threads, context and batch, in one run. The model is $VASK_BENCH_GGUF when set, else a
// generated random-weight fixture. Counters: prefill and decode tokens per second of both and
// their ratios, time to first token by stage, and prompt-cache reuse across two turns. On a
// machine shared with other work, run it with OMP_WAIT_POLICY=passive: spinning worker threads
// of the idle side otherwise distort both measurements.
#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_digest.hpp"
#include "inference/llama_backend.hpp"
#include "inference/prompt_format.hpp"
#include "inference/worker.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vask::inference;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kContext = 4096;
constexpr std::uint32_t kOutputTokens = 96;
constexpr int kRounds = 2;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string long_question() {
  std::string text = "Summarise the following notes. ";
  for (int i = 0; i < 120; ++i) text += "Item " + std::to_string(i) + " is on the list. ";
  return text;
}

contracts::LocalCompletionRequest bench_request(const std::string& question) {
  contracts::LocalCompletionRequest request;
  request.request_id = "bench";
  request.messages = {{contracts::LocalChatRole::user, question}};
  request.max_output_tokens = kOutputTokens;
  request.context_limit_tokens = kContext;
  request.sampling_profile = contracts::LocalCompletionSamplingProfile::deterministic;
  return request;
}

struct DirectTimes {
  double prefill_seconds = 0;
  double first_token_seconds = 0;
  double decode_seconds = 0;
  std::size_t decoded = 0;
};

// The reference: load, prefill in 512-token batches, greedy decode one token at a time.
DirectTimes direct_loop(llama_model* model, const std::vector<std::int32_t>& prompt) {
  llama_context_params params = llama_context_default_params();
  params.n_ctx = kContext;
  params.n_batch = 512;
  params.n_ubatch = 512;
  params.n_seq_max = 1;
  params.n_threads = 4;
  params.n_threads_batch = 4;
  params.swa_full = true;
  llama_context* context = llama_init_from_model(model, params);
  const llama_vocab* vocab = llama_model_get_vocab(model);
  llama_sampler* greedy = llama_sampler_init_greedy();
  DirectTimes times;
  llama_batch batch = llama_batch_init(512, 0, 1);
  auto start = Clock::now();
  for (std::size_t at = 0; at < prompt.size(); at += 512) {
    const std::size_t count = std::min<std::size_t>(512, prompt.size() - at);
    batch.n_tokens = static_cast<std::int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      batch.token[i] = prompt[at + i];
      batch.pos[i] = static_cast<llama_pos>(at + i);
      batch.n_seq_id[i] = 1;
      batch.seq_id[i][0] = 0;
      batch.logits[i] = at + i + 1 == prompt.size();
    }
    llama_decode(context, batch);
  }
  times.prefill_seconds = seconds_since(start);
  auto decode_start = Clock::now();
  llama_pos position = static_cast<llama_pos>(prompt.size());
  char piece[256];
  for (std::uint32_t i = 0; i < kOutputTokens; ++i) {
    llama_token token = llama_sampler_sample(greedy, context, -1);
    if (i == 0) times.first_token_seconds = seconds_since(decode_start);
    if (llama_vocab_is_eog(vocab, token)) break;
    benchmark::DoNotOptimize(llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true));
    ++times.decoded;
    if (i + 1 == kOutputTokens) break;
    llama_batch one = llama_batch_get_one(&token, 1);
    (void)position;
    llama_decode(context, one);
    ++position;
  }
  times.decode_seconds = seconds_since(decode_start);
  llama_batch_free(batch);
  llama_sampler_free(greedy);
  llama_free(context);
  return times;
}

void BM_LocalCompletionPath(benchmark::State& state) {
  vask::test_support::TempDir folder;
  std::filesystem::path model_path;
  if (const char* env = std::getenv("VASK_BENCH_GGUF")) {
    model_path = env;
  } else {
    vask::test_support::RandomModelOptions options;
    options.embedding_length = 128;
    options.layer_count = 4;
    model_path = vask::test_support::write_random_model(folder.path(), "bench.gguf", options);
  }
  ensure_llama_backend();
  vask::model_registry::LocalModelBinding binding{
      "local_model_bench", "llama", model_path, *vask::foundation::sha256_file_hex(model_path), false};
  auto config = worker::GemmaWorkerConfig::for_registered_model(binding, "Gemma 4");
  config->requested_context_tokens = kContext;
  auto started = worker::GemmaWorker::start(*config);
  if (!started) {
    state.SkipWithError("worker did not start");
    return;
  }
  auto& ours = *started;

  llama_model_params model_params = llama_model_default_params();
  model_params.n_gpu_layers = 0;
  llama_model* model = llama_model_load_from_file(model_path.c_str(), model_params);
  const std::string question = long_question();

  // Stages of our time to first token that happen before the model runs.
  auto stage = Clock::now();
  auto validated = bench_request(question).validate_with_context_capacity(kContext);
  const double validate_seconds = seconds_since(stage);
  stage = Clock::now();
  const auto prompt = prompt::format_gemma4_prompt_with_media(validated->messages);
  const auto tokens = prompt::tokenize_prompt(llama_model_get_vocab(model), prompt);
  const double format_seconds = seconds_since(stage);

  for (auto _ : state) {
    DirectTimes best_direct{1e9, 1e9, 1e9, 0};
    double best_ttft = 1e9, best_total = 1e9;
    std::uint64_t ours_output = 0;
    for (int round = 0; round < kRounds; ++round) {
      const DirectTimes direct = direct_loop(model, *tokens);
      if (direct.prefill_seconds + direct.decode_seconds <
          best_direct.prefill_seconds + best_direct.decode_seconds) {
        best_direct = direct;
      }
      Clock::time_point first{};
      const auto start = Clock::now();
      auto response = ours->complete_streaming_scoped(
          bench_request(question), std::nullopt, [&](std::string_view) {
            if (first == Clock::time_point{}) first = Clock::now();
          });
      const double total = seconds_since(start);
      if (!response) {
        state.SkipWithError(response.error().code().c_str());
        return;
      }
      if (total < best_total) {
        best_total = total;
        best_ttft = std::chrono::duration<double>(first - start).count();
        ours_output = response->receipt.output_tokens;
      }
    }
    const double direct_prefill_tps = static_cast<double>(tokens->size()) / best_direct.prefill_seconds;
    const double direct_decode_tps =
        static_cast<double>(best_direct.decoded) / best_direct.decode_seconds;
    const double ours_prefill_tps = static_cast<double>(tokens->size()) / best_ttft;
    const double ours_decode_tps = static_cast<double>(ours_output) / (best_total - best_ttft);
    state.counters["prompt_tokens"] = static_cast<double>(tokens->size());
    state.counters["direct_prefill_tps"] = direct_prefill_tps;
    state.counters["ours_prefill_tps"] = ours_prefill_tps;
    state.counters["prefill_ratio"] = ours_prefill_tps / direct_prefill_tps;
    state.counters["direct_decode_tps"] = direct_decode_tps;
    state.counters["ours_decode_tps"] = ours_decode_tps;
    state.counters["decode_ratio"] = ours_decode_tps / direct_decode_tps;
    state.counters["ttft_validate_ms"] = validate_seconds * 1e3;
    state.counters["ttft_format_tokenize_ms"] = format_seconds * 1e3;
    state.counters["ttft_direct_prefill_ms"] = best_direct.prefill_seconds * 1e3;
    state.counters["ttft_direct_first_sample_ms"] = best_direct.first_token_seconds * 1e3;
    state.counters["ttft_ours_total_ms"] = best_ttft * 1e3;

    // Two consecutive turns of one scope: the second evaluates only its new suffix.
    auto first_turn = ours->complete_streaming_scoped(bench_request(question), "bench-scope", nullptr);
    auto second_request = bench_request(question);
    second_request.messages.push_back({contracts::LocalChatRole::assistant, "Noted."});
    second_request.messages.push_back({contracts::LocalChatRole::user, "And the last item?"});
    const auto second_start = Clock::now();
    auto second_turn = ours->complete_streaming_scoped(std::move(second_request), "bench-scope", nullptr);
    const double second_seconds = seconds_since(second_start);
    if (first_turn && second_turn && second_turn->receipt.prompt_cache) {
      state.counters["cache_reused_tokens"] = second_turn->receipt.prompt_cache->reused_tokens;
      state.counters["cache_evaluated_tokens"] = second_turn->receipt.prompt_cache->evaluated_tokens;
      state.counters["cached_turn_ms"] = second_seconds * 1e3;
    }
  }
  llama_model_free(model);
}

BENCHMARK(BM_LocalCompletionPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
