// Local inference speed: our whole completion path (worker, session, sampler chain, stream
// decoder, callback, receipt) against a minimal direct llama.cpp loop on the same model file and
// prompt tokens. Like is compared with like: both contexts stay warm across rounds and are
// cleared before each completion, with the same size, batch and threads (the worker's: decode on
// 4, prefill on every available core), and both sample greedily. Our time to first token is that
// of a one-token completion, and our decoding what a full completion adds to it. Each round runs
// both paths, and the direct prefill on 4 threads, in rotating order, and gives one ratio per
// phase; rounds go on until the medians settle.
//
// The model is $VASK_BENCH_GGUF when set, else a generated random-weight fixture. Counters: the
// median prefill and decode ratios (ours over direct, in tokens per second; 1 means no overhead)
// with their 25th and 75th percentiles, the median speeds of both paths, the prefill gain of all
// cores over 4 on the direct loop, the stages of our time to first token that precede the model,
// and prompt-cache reuse across two turns. On a machine shared with other work, run it with
// OMP_WAIT_POLICY=passive: spinning threads of the idle side otherwise distort both paths.
#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_digest.hpp"
#include "inference/context_settings.hpp"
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
constexpr int kWarmupRounds = 2;
// Rounds run until the medians of all rounds and of all but the last kSettleWindow differ by
// less than kSettled, within these bounds.
constexpr std::size_t kMinRounds = 21;
constexpr std::size_t kMaxRounds = 81;
constexpr std::size_t kSettleWindow = 5;
constexpr double kSettled = 0.01;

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

// One completion's timing: until the first token is out, then for the ones after it.
struct Timing {
  double first_token_seconds = 0;
  double decode_seconds = 0;
  std::uint64_t tokens = 0;  // generated, end-of-generation not counted

  double prefill_tps(std::size_t prompt_tokens) const {
    return static_cast<double>(prompt_tokens) / first_token_seconds;
  }
  double decode_tps() const { return static_cast<double>(tokens - 1) / decode_seconds; }
};

struct ContextDeleter {
  void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerDeleter {
  void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};
struct BatchDeleter {
  void operator()(llama_batch* batch) const {
    llama_batch_free(*batch);
    delete batch;
  }
};

// The reference: a warm context cleared before each completion, the prompt in 512-token
// batches, then greedy decoding one token at a time.
class DirectLoop {
 public:
  DirectLoop(llama_model* model, std::int32_t prefill_threads)
      : vocab_(llama_model_get_vocab(model)),
        greedy_(llama_sampler_init_greedy()),
        batch_(new llama_batch(llama_batch_init(kBatchTokens, 0, 1))) {
    llama_context_params params = content_context_params(kContext);
    params.n_threads_batch = prefill_threads;
    context_.reset(llama_init_from_model(model, params));
  }

  bool ready() const { return context_ != nullptr; }

  // Generates as the worker does (at most kOutputTokens, ending at end-of-generation); with
  // `decode` false, stops after the first token.
  Timing run(const std::vector<std::int32_t>& prompt, bool decode) {
    llama_memory_clear(llama_get_memory(context_.get()), true);
    llama_sampler_reset(greedy_.get());
    Timing timing;
    llama_batch& batch = *batch_;
    const auto start = Clock::now();
    for (std::size_t at = 0; at < prompt.size(); at += kBatchTokens) {
      const std::size_t count = std::min<std::size_t>(kBatchTokens, prompt.size() - at);
      batch.n_tokens = static_cast<std::int32_t>(count);
      for (std::size_t i = 0; i < count; ++i) {
        batch.token[i] = prompt[at + i];
        batch.pos[i] = static_cast<llama_pos>(at + i);
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = at + i + 1 == prompt.size();
      }
      llama_decode(context_.get(), batch);
    }
    llama_token token = next_token();
    timing.first_token_seconds = seconds_since(start);
    const auto decode_start = Clock::now();
    while (decode && !llama_vocab_is_eog(vocab_, token) && ++timing.tokens < kOutputTokens) {
      llama_batch one = llama_batch_get_one(&token, 1);
      llama_decode(context_.get(), one);
      token = next_token();
    }
    timing.decode_seconds = seconds_since(decode_start);
    return timing;
  }

 private:
  llama_token next_token() {
    const llama_token token = llama_sampler_sample(greedy_.get(), context_.get(), -1);
    char piece[256];
    benchmark::DoNotOptimize(llama_token_to_piece(vocab_, token, piece, sizeof piece, 0, true));
    return token;
  }

  const llama_vocab* vocab_;
  std::unique_ptr<llama_sampler, SamplerDeleter> greedy_;
  std::unique_ptr<llama_batch, BatchDeleter> batch_;
  std::unique_ptr<llama_context, ContextDeleter> context_;
};

// Our path, timed whole: a completion of one token gives the time to the first token, one of
// kOutputTokens adds the decoding, so neither depends on when the stream first shows text.
std::optional<Timing> run_ours(worker::GemmaWorker& ours, const std::string& question,
                               std::string& error) {
  Timing timing;
  for (const std::uint32_t limit : {1U, kOutputTokens}) {
    auto request = bench_request(question);
    request.max_output_tokens = limit;
    const auto start = Clock::now();
    auto response = ours.complete_streaming_scoped(std::move(request), std::nullopt,
                                                   [](std::string_view) {});
    const double seconds = seconds_since(start);
    if (!response) {
      error = response.error().code();
      return std::nullopt;
    }
    if (limit == 1) {
      timing.first_token_seconds = seconds;
    } else {
      timing.decode_seconds = seconds - timing.first_token_seconds;
      timing.tokens = response->receipt.output_tokens;
    }
  }
  return timing;
}

// The value below which `fraction` of `values` lie (nearest rank).
double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::lround(fraction * (values.size() - 1)));
  return values[rank];
}

bool settled(const std::vector<double>& values) {
  if (values.size() < kMinRounds) return false;
  const std::vector<double> earlier(values.begin(), values.end() - kSettleWindow);
  const double now = percentile(values, 0.5);
  return std::abs(now - percentile(earlier, 0.5)) < kSettled * now;
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  state.counters[name] = percentile(values, 0.5);
  state.counters[name + "_p25"] = percentile(values, 0.25);
  state.counters[name + "_p75"] = percentile(values, 0.75);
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
  vask::model_registry::LocalModelBinding binding{"local_model_bench", "llama", model_path,
                                                 *vask::foundation::sha256_file_hex(model_path),
                                                 false};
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
  std::unique_ptr<llama_model, decltype(&llama_model_free)> model(
      llama_model_load_from_file(model_path.c_str(), model_params), &llama_model_free);
  DirectLoop direct(model.get(), prefill_thread_count());
  DirectLoop direct_on_four(model.get(), kDecodeThreads);
  if (!direct.ready() || !direct_on_four.ready()) {
    state.SkipWithError("direct context not available");
    return;
  }
  const std::string question = long_question();

  // Stages of our time to first token that happen before the model runs.
  auto stage = Clock::now();
  auto validated = bench_request(question).validate_with_context_capacity(kContext);
  const double validate_seconds = seconds_since(stage);
  stage = Clock::now();
  const auto prompt = prompt::format_gemma4_prompt_with_media(validated->messages);
  const auto tokens = prompt::tokenize_prompt(llama_model_get_vocab(model.get()), prompt);
  const double format_seconds = seconds_since(stage);

  for (auto _ : state) {
    std::vector<double> prefill_ratios, decode_ratios, prefill_gains;
    std::vector<double> direct_prefill, ours_prefill, direct_decode, ours_decode;
    Timing mine, reference, on_four;
    for (std::size_t round = 0; round < kWarmupRounds + kMaxRounds; ++round) {
      // The three runs take turns in every position, so none always follows the same one.
      for (std::size_t step = 0; step < 3; ++step) {
        switch ((round + step) % 3) {
          case 0:
            reference = direct.run(*tokens, true);
            break;
          case 1:
            on_four = direct_on_four.run(*tokens, false);
            break;
          default: {
            std::string error;
            auto timed = run_ours(*ours, question, error);
            if (!timed) {
              state.SkipWithError(error.c_str());
              return;
            }
            mine = *timed;
          }
        }
      }
      if (mine.tokens != reference.tokens || mine.tokens < 2) {
        state.SkipWithError("the paths generated different numbers of tokens, or too few");
        return;
      }
      if (round < kWarmupRounds) continue;
      direct_prefill.push_back(reference.prefill_tps(tokens->size()));
      ours_prefill.push_back(mine.prefill_tps(tokens->size()));
      direct_decode.push_back(reference.decode_tps());
      ours_decode.push_back(mine.decode_tps());
      prefill_ratios.push_back(ours_prefill.back() / direct_prefill.back());
      decode_ratios.push_back(ours_decode.back() / direct_decode.back());
      prefill_gains.push_back(on_four.first_token_seconds / reference.first_token_seconds);
      if (settled(prefill_ratios) && settled(decode_ratios)) break;
    }
    state.counters["rounds"] = static_cast<double>(prefill_ratios.size());
    state.counters["prompt_tokens"] = static_cast<double>(tokens->size());
    state.counters["output_tokens"] = static_cast<double>(mine.tokens);
    report(state, "prefill_ratio", prefill_ratios);
    report(state, "decode_ratio", decode_ratios);
    report(state, "prefill_gain_all_cores", prefill_gains);
    state.counters["direct_prefill_tps"] = percentile(direct_prefill, 0.5);
    state.counters["ours_prefill_tps"] = percentile(ours_prefill, 0.5);
    state.counters["direct_decode_tps"] = percentile(direct_decode, 0.5);
    state.counters["ours_decode_tps"] = percentile(ours_decode, 0.5);
    state.counters["prefill_threads"] = static_cast<double>(prefill_thread_count());
    state.counters["ttft_validate_ms"] = validate_seconds * 1e3;
    state.counters["ttft_format_tokenize_ms"] = format_seconds * 1e3;

    // Two consecutive turns of one scope: the second evaluates only its new suffix.
    auto first_turn =
        ours->complete_streaming_scoped(bench_request(question), "bench-scope", nullptr);
    auto second_request = bench_request(question);
    second_request.messages.push_back({contracts::LocalChatRole::assistant, "Noted."});
    second_request.messages.push_back({contracts::LocalChatRole::user, "And the last item?"});
    const auto second_start = Clock::now();
    auto second_turn =
        ours->complete_streaming_scoped(std::move(second_request), "bench-scope", nullptr);
    const double second_seconds = seconds_since(second_start);
    if (first_turn && second_turn && second_turn->receipt.prompt_cache) {
      state.counters["cache_reused_tokens"] = second_turn->receipt.prompt_cache->reused_tokens;
      state.counters["cache_evaluated_tokens"] =
          second_turn->receipt.prompt_cache->evaluated_tokens;
      state.counters["cached_turn_ms"] = second_seconds * 1e3;
    }
  }
}

BENCHMARK(BM_LocalCompletionPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
