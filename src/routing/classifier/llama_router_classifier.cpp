#include "routing/classifier/llama_router_classifier.hpp"

#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "inference/abort_scope.hpp"
#include "inference/llama_backend.hpp"
#include "inference/prompt_format.hpp"
#include "routing/classifier/internal/request_tokens.hpp"

namespace vask::routing {
namespace {

using Kind = QwenWorkerErrorKind;

constexpr std::int32_t kBatchTokens = 64;
constexpr std::int32_t kThreads = 4;
constexpr std::size_t kContextTokenLimit = kStablePrefixTokenLimit + 1;
// A cut keeps at least this many tokens, so its tail still holds the close of the user turn and
// the assistant prefill.
constexpr std::size_t kShortestCut = 64;

std::unexpected<foundation::Error> worker_failure(Kind kind) {
  return std::unexpected(qwen_worker_error(kind));
}

struct ModelDeleter {
  void operator()(llama_model* model) const { llama_model_free(model); }
};
struct ContextDeleter {
  void operator()(llama_context* context) const { llama_free(context); }
};

// Our own text (the stable prefix, a label), special-token text parsed.
foundation::Result<std::vector<llama_token>> tokenize(const llama_vocab* vocab,
                                                      std::string_view text, bool add_bos) {
  auto tokens = inference::prompt::tokenize_text(vocab, text, add_bos, true);
  if (!tokens) return worker_failure(Kind::tokenization_failed);
  return std::move(*tokens);
}

// Decodes `tokens` from position `first` in chunks of at most 64, asking for scores only for the
// very last token.
foundation::Status decode_tokens(llama_context* context, const std::vector<llama_token>& tokens,
                                 std::size_t first) {
  for (std::size_t start = 0; start < tokens.size(); start += kBatchTokens) {
    const std::size_t end = std::min(tokens.size(), start + kBatchTokens);
    const auto size = static_cast<std::int32_t>(end - start);
    llama_batch batch = llama_batch_init(size, 0, 1);
    for (std::int32_t i = 0; i < size; ++i) {
      const std::size_t index = start + static_cast<std::size_t>(i);
      batch.token[i] = tokens[index];
      batch.pos[i] = static_cast<llama_pos>(first + index);
      batch.n_seq_id[i] = 1;
      batch.seq_id[i][0] = 0;
      batch.logits[i] = index + 1 == tokens.size() ? 1 : 0;
    }
    batch.n_tokens = size;
    const std::int32_t decoded = llama_decode(context, batch);
    llama_batch_free(batch);
    if (decoded != 0) return worker_failure(Kind::decode_failed);
  }
  return {};
}

// The single token of `label`; router_grammar_invalid when it is not exactly one token.
foundation::Result<llama_token> single_label_token(const llama_vocab* vocab,
                                                   std::string_view label) {
  auto tokens = tokenize(vocab, label, false);
  if (!tokens) return std::unexpected(tokens.error());
  if (tokens->size() != 1) return worker_failure(Kind::grammar_invalid);
  return tokens->front();
}

class LlamaRouterClassifier final : public RouterClassifier {
 public:
  LlamaRouterClassifier(std::unique_ptr<llama_model, ModelDeleter> model,
                        std::unique_ptr<llama_context, ContextDeleter> context,
                        std::optional<std::string> prefix, std::size_t prefix_tokens)
      : model_(std::move(model)),
        context_(std::move(context)),
        prefix_(std::move(prefix)),
        prefix_tokens_(prefix_tokens) {}

  foundation::Result<RouterInferenceOutput> classify(const RouterInferenceRequest& request,
                                                     std::stop_token stop) override {
    const auto started = std::chrono::steady_clock::now();
    // The decodes below stop part-way once the caller has given up.
    const inference::AbortScope abort(context_.get(), [&stop] { return stop.stop_requested(); });
    const llama_vocab* vocab = llama_model_get_vocab(model_.get());
    llama_memory_t memory = llama_get_memory(context_.get());
    auto tokens = request_tokens(vocab, request.prompt,
                                 prefix_ ? std::string_view(*prefix_) : classifier_stable_prefix(),
                                 prefix_.has_value());
    if (!tokens) return std::unexpected(tokens.error());
    if (prefix_) {
      if (!llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(prefix_tokens_), -1)) {
        return worker_failure(Kind::cache_reset_failed);
      }
    } else {
      llama_memory_clear(memory, true);
    }

    bool truncated = false;
    if (prefix_tokens_ + tokens->size() > kContextTokenLimit) {
      const std::size_t budget = kContextTokenLimit - prefix_tokens_;
      if (budget < kShortestCut) return worker_failure(Kind::input_too_large);
      const std::size_t head = budget / 2;
      const std::size_t tail = budget - head;
      tokens->erase(tokens->begin() + static_cast<std::ptrdiff_t>(head),
                    tokens->end() - static_cast<std::ptrdiff_t>(tail));
      truncated = true;
    }
    if (auto decoded = decode_tokens(context_.get(), *tokens, prefix_tokens_); !decoded) {
      if (stop.stop_requested()) return worker_failure(Kind::watchdog_timeout);
      return std::unexpected(decoded.error());
    }

    auto local = single_label_token(vocab, kLocalLabel);
    if (!local) return std::unexpected(local.error());
    auto cloud = single_label_token(vocab, kCloudLabel);
    if (!cloud) return std::unexpected(cloud.error());
    const float* scores = llama_get_logits_ith(context_.get(), -1);
    const std::int32_t vocabulary = llama_vocab_n_tokens(vocab);
    if (scores == nullptr || *local < 0 || *local >= vocabulary || *cloud < 0 ||
        *cloud >= vocabulary) {
      return worker_failure(Kind::grammar_sampling_failed);
    }

    RouterInferenceOutput output;
    output.text = std::string(label_for_scores(scores[*local], scores[*cloud]));
    output.context_tokens = prefix_tokens_ + tokens->size();
    output.generated_tokens = 1;
    output.latency_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    output.prompt_truncated = truncated;
    return output;
  }

 private:
  std::unique_ptr<llama_model, ModelDeleter> model_;
  std::unique_ptr<llama_context, ContextDeleter> context_;
  std::optional<std::string> prefix_;
  std::size_t prefix_tokens_ = 0;
};

}  // namespace

foundation::Result<std::unique_ptr<RouterClassifier>> load_llama_router_classifier(
    const std::filesystem::path& model_path, bool use_metal,
    const std::optional<std::string>& stable_prefix) {
  if (!inference::ensure_llama_backend() ||
      (use_metal && !inference::llama_gpu_offload_supported())) {
    return worker_failure(Kind::backend_unavailable);
  }
  static ggml_backend_dev_t no_devices[] = {nullptr};
  llama_model_params model_params = llama_model_default_params();
  model_params.n_gpu_layers = use_metal ? 99 : 0;
  model_params.load_mode =
      llama_supports_mmap() ? LLAMA_LOAD_MODE_MMAP_MLOCK : LLAMA_LOAD_MODE_MLOCK;
  if (!use_metal) model_params.devices = no_devices;
  std::unique_ptr<llama_model, ModelDeleter> model(
      llama_model_load_from_file(model_path.c_str(), model_params));
  if (model == nullptr) return worker_failure(Kind::model_load_failed);

  llama_context_params context_params = llama_context_default_params();
  context_params.n_ctx = kRouterContextTokens;
  context_params.n_batch = kBatchTokens;
  context_params.n_ubatch = kBatchTokens;
  context_params.n_seq_max = 1;
  context_params.n_threads = kThreads;
  context_params.n_threads_batch = kThreads;
  std::unique_ptr<llama_context, ContextDeleter> context(
      llama_init_from_model(model.get(), context_params));
  if (context == nullptr) return worker_failure(Kind::context_unavailable);

  std::size_t prefix_tokens = 0;
  if (stable_prefix) {
    auto tokens = tokenize(llama_model_get_vocab(model.get()), *stable_prefix, true);
    if (!tokens) return std::unexpected(tokens.error());
    if (tokens->size() > kStablePrefixTokenLimit) return worker_failure(Kind::decode_failed);
    if (auto decoded = decode_tokens(context.get(), *tokens, 0); !decoded) {
      return std::unexpected(decoded.error());
    }
    prefix_tokens = tokens->size();
  }
  return std::unique_ptr<RouterClassifier>(std::make_unique<LlamaRouterClassifier>(
      std::move(model), std::move(context), stable_prefix, prefix_tokens));
}

}  // namespace vask::routing
