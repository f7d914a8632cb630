#include "inference/internal/generation.hpp"

#include <llama.h>

#include <limits>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "inference/prompt_format.hpp"
#include "inference/structured_output.hpp"

namespace vask::inference::worker {
namespace {

using contracts::CompletionStopReason;
using contracts::LocalChatRole;
using contracts::LocalCompletionSamplingProfile;
using context_capacity::saturate_u32;

llama_sampler* build_chain(const GenerationRequest& request, const llama_vocab* vocab,
                           llama_sampler* grammar) {
  llama_sampler_chain_params params = llama_sampler_chain_default_params();
  params.no_perf = false;
  llama_sampler* chain = llama_sampler_chain_init(params);
  if (grammar != nullptr) llama_sampler_chain_add(chain, grammar);
  if (request.profile == LocalCompletionSamplingProfile::deterministic) {
    llama_sampler_chain_add(chain, llama_sampler_init_greedy());
    return chain;
  }
  const bool natural = request.profile == LocalCompletionSamplingProfile::natural;
  llama_sampler* penalties = llama_sampler_init_penalties(llama_vocab_n_tokens(vocab), 64, 1.08F, 0.0F, 0.0F);
  for (std::int32_t token : request.prompt_tokens) llama_sampler_accept(penalties, token);
  llama_sampler_chain_add(chain, penalties);
  llama_sampler_chain_add(chain, llama_sampler_init_top_k(natural ? 40 : 20));
  llama_sampler_chain_add(chain, llama_sampler_init_top_p(natural ? 0.9F : 0.8F, 1));
  llama_sampler_chain_add(chain, llama_sampler_init_temp(natural ? 0.7F : 0.2F));
  llama_sampler_chain_add(chain, llama_sampler_init_dist(request.seed));
  return chain;
}

struct ChainDeleter {
  void operator()(llama_sampler* chain) const { llama_sampler_free(chain); }
};

struct BatchHolder {
  llama_batch batch = llama_batch_init(1, 0, 1);
  ~BatchHolder() { llama_batch_free(batch); }
  BatchHolder() = default;
  BatchHolder(const BatchHolder&) = delete;
  BatchHolder& operator=(const BatchHolder&) = delete;
};

std::optional<std::string> token_bytes(const llama_vocab* vocab, llama_token token) {
  std::string piece(64, '\0');
  std::int32_t length = llama_token_to_piece(vocab, token, piece.data(),
                                             static_cast<std::int32_t>(piece.size()), 0, true);
  if (length < 0) {
    piece.assign(static_cast<std::size_t>(-length), '\0');
    length = llama_token_to_piece(vocab, token, piece.data(),
                                  static_cast<std::int32_t>(piece.size()), 0, true);
    if (length < 0) return std::nullopt;
  }
  piece.resize(static_cast<std::size_t>(length));
  return piece;
}

std::unexpected<GemmaWorkerError> stopped(WorkerErrorKind kind) {
  return std::unexpected(GemmaWorkerError(kind));
}

// Token count (with begin-of-sequence) and digest of one part of the prompt.
struct Measured {
  std::optional<std::uint32_t> tokens;
  std::optional<std::string> sha256;
  std::uint32_t bytes = 0;
};

Measured measure(const llama_vocab* vocab, const std::optional<std::string>& text) {
  if (!text) return {};
  Measured measured;
  const auto tokens = prompt::tokenize_text(vocab, *text, true);
  if (tokens && tokens->size() <= std::numeric_limits<std::uint32_t>::max()) {
    measured.tokens = static_cast<std::uint32_t>(tokens->size());
  }
  measured.sha256 = foundation::sha256_hex(*text);
  measured.bytes = saturate_u32(text->size());
  return measured;
}

}  // namespace

std::optional<WorkerErrorKind> CompletionControl::stop_kind() const {
  if ((caller_gave_up && caller_gave_up->load(std::memory_order_acquire)) ||
      std::chrono::steady_clock::now() >= deadline) {
    return WorkerErrorKind::watchdog_timeout;
  }
  if (turn.stop_requested()) return WorkerErrorKind::turn_cancelled;
  return std::nullopt;
}

std::expected<GenerationResult, GemmaWorkerError> generate_completion(GenerationRequest request) {
  const llama_vocab* vocab = llama_model_get_vocab(llama_get_model(request.context));
  const bool constrained = static_cast<bool>(request.grammar);
  std::unique_ptr<llama_sampler, ChainDeleter> chain(build_chain(request, vocab, request.grammar.release()));
  // Under a grammar the output is one JSON value: it ends at end-of-generation, which the
  // grammar allows only once the value is complete, never at marker text inside a string.
  CompletionStreamDecoder stream(request.on_delta,
                                 constrained ? CompletionStreamDecoder::Reading::verbatim
                                             : CompletionStreamDecoder::Reading::channels);
  Utf8StreamDecoder utf8;
  BatchHolder holder;
  std::size_t decoded_bytes = 0;
  std::uint64_t generated = 0;
  std::int32_t position = request.first_position;
  CompletionStopReason reason = CompletionStopReason::end_of_generation;

  while (true) {
    if (auto kind = request.control->stop_kind()) return stopped(*kind);
    const llama_token token = llama_sampler_sample(chain.get(), request.context, -1);
    if (llama_vocab_is_eog(vocab, token)) break;
    const auto bytes = token_bytes(vocab, token);
    if (!bytes) return stopped(WorkerErrorKind::token_decode_failed);
    decoded_bytes += bytes->size();
    if (decoded_bytes > kMaxOutputBytes) return stopped(WorkerErrorKind::output_too_large);
    ++generated;
    stream.push(utf8.feed(*bytes));
    if (generated >= request.max_output_tokens) {
      reason = CompletionStopReason::maximum_output_tokens;
      break;
    }
    if (auto kind = request.control->stop_kind()) return stopped(*kind);
    llama_batch& batch = holder.batch;
    batch.n_tokens = 1;
    batch.token[0] = token;
    batch.pos[0] = position;
    batch.n_seq_id[0] = 1;
    batch.seq_id[0][0] = 0;
    batch.logits[0] = 1;
    const std::int32_t decoded = llama_decode(request.context, batch);
    if (decoded != 0) {
      if (auto kind = request.control->stop_kind()) return stopped(*kind);
      return stopped(WorkerErrorKind::decode_failed);
    }
    if (request.evaluated_tokens != nullptr) request.evaluated_tokens->push_back(token);
    ++position;
  }
  if (auto kind = request.control->stop_kind()) return stopped(*kind);
  stream.finish();
  const std::string& output = stream.emitted();
  const std::string_view trimmed = foundation::trim_white_space(output);
  if (trimmed.empty()) return stopped(WorkerErrorKind::output_empty);
  if (constrained && !foundation::read_json(trimmed).has_value()) {
    return std::unexpected(GemmaWorkerError::terminated(
        {unfinished_json_value_path(output),
         std::string(reason == CompletionStopReason::end_of_generation ? kInvalidTerminalJson
                                                                       : kOutputLimitReached),
         request.max_output_tokens, saturate_u32(generated)}));
  }
  return GenerationResult{output, generated, reason};
}

context_capacity::TurnTokenBudget local_token_budget(
    const llama_vocab* vocab, const contracts::ValidatedLocalCompletion& completion,
    std::uint64_t exact_input_tokens) {
  const auto& messages = completion.messages;
  const bool has_system = !messages.empty() && messages.front().role == LocalChatRole::system &&
                          !messages.front().content.empty();
  context_capacity::MessageByteSizes bytes;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t size = messages[i].content.size();
    if (i == 0 && has_system) {
      bytes.system = size;
      continue;
    }
    bytes.conversation += size;
    if (i + 1 < messages.size()) bytes.history += size;
  }
  if (!messages.empty()) bytes.current_request = messages.back().content.size();

  std::optional<std::string> contract;
  if (has_system) contract = messages.front().content;
  const std::optional<std::string_view> contract_view =
      contract ? std::optional<std::string_view>(*contract) : std::nullopt;
  auto first_component = [&](std::initializer_list<std::string_view> pointers) {
    for (std::string_view pointer : pointers) {
      if (auto found = serialized_contract_component(contract_view, pointer)) return found;
    }
    return std::optional<std::string>();
  };
  const Measured system = measure(vocab, contract);
  const Measured task =
      measure(vocab, messages.empty() ? std::nullopt : std::optional(messages.back().content));
  const Measured original = measure(vocab, first_component({"/originalUserRequest"}));
  const Measured evidence = measure(
      vocab, first_component({"/sourceEvidenceAuthority", "/selectedBatchResults", "/projectedResearch"}));
  const Measured tools = measure(vocab, first_component({"/toolResultData", "/completedEffects"}));
  const Measured schema = measure(vocab, completion.json_schema);

  auto budget = context_capacity::TurnTokenBudget::preflight(
      completion.budget_phase, completion.context_limit_tokens, exact_input_tokens,
      completion.max_output_tokens, bytes,
      completion.json_schema ? completion.json_schema->size() : 0);
  context_capacity::TurnTokenComponentAttribution& a = budget.component_attribution;
  a.standalone_counts_are_non_additive = true;
  a.contract_tokens = system.tokens;
  a.contract_sha256 = system.sha256;
  a.task_tokens = task.tokens;
  a.task_sha256 = task.sha256;
  a.original_request_tokens = original.tokens;
  a.original_request_sha256 = original.sha256;
  a.original_request_bytes = original.bytes;
  a.verified_evidence_tokens = evidence.tokens;
  a.verified_evidence_sha256 = evidence.sha256;
  a.verified_evidence_bytes = evidence.bytes;
  a.tool_result_tokens = tools.tokens;
  a.tool_result_sha256 = tools.sha256;
  a.tool_result_bytes = tools.bytes;
  a.json_schema_tokens = schema.tokens;
  a.json_schema_sha256 = schema.sha256;
  budget.trusted_fact_bytes = evidence.bytes;
  budget.tool_result_bytes = tools.bytes;
  return budget;
}

}  // namespace vask::inference::worker
