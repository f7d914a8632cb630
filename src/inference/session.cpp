#include "inference/internal/session.hpp"

#include <llama.h>
#include <mtmd/mtmd-helper.h>
#include <mtmd/mtmd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <limits>
#include <span>
#include <utility>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "inference/abort_scope.hpp"
#include "inference/context_settings.hpp"
#include "inference/internal/generation.hpp"
#include "inference/internal/grammar_sampler.hpp"
#include "inference/llama_backend.hpp"
#include "inference/prompt_format.hpp"
#include "model_download/artifact_verification.hpp"

namespace vask::inference::worker {
namespace {

using contracts::LocalInferenceBackend;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPromptCacheLimit = 0x30000000;
constexpr std::size_t kMaxSnapshots = 3;
constexpr std::size_t kAmbientBytes = 600;
constexpr std::size_t kAmbientTokens = 150;
constexpr std::int32_t kProjectorThreads = 4;
constexpr std::uint32_t kFixedSeed = 0x5641534B;
constexpr int kImageTokens = 280;

struct ModelDeleter {
  void operator()(llama_model* model) const { llama_model_free(model); }
};
struct ContextDeleter {
  void operator()(llama_context* context) const { llama_free(context); }
};

struct MtmdDeleter {
  void operator()(mtmd_context* context) const { mtmd_free(context); }
};
struct ChunksDeleter {
  void operator()(mtmd_input_chunks* chunks) const { mtmd_input_chunks_free(chunks); }
};
struct BitmapDeleter {
  void operator()(mtmd_bitmap* bitmap) const { mtmd_bitmap_free(bitmap); }
};

void discard_mtmd_log(ggml_log_level, const char*, void*) {}

struct PromptSnapshot {
  std::string scope;
  std::vector<llama_token> tokens;
  std::vector<std::uint8_t> state;
};

// KV-cache bookkeeping of sequence 0.
struct PromptCache {
  std::vector<llama_token> current;
  std::deque<PromptSnapshot> snapshots;
  std::optional<std::string> scope;
};

// A prompt evaluated by the text or the vision path, with what generation and the receipt need.
struct EvaluatedPrompt {
  Clock::time_point started;
  std::int64_t started_at_ms = 0;
  std::string text;                     // exactly as tokenized
  std::span<const llama_token> tokens;  // primes the repetition penalty
  std::vector<llama_token>* cached_tokens = nullptr;  // extended by generation; none uncached
  llama_pos first_position = 0;
  std::uint64_t input_tokens = 0;
  std::uint32_t seed = 0;
  context_capacity::TurnTokenBudget budget;
  std::optional<PreparedStructuredOutput> structured;
  std::optional<std::string> projector_sha256;  // vision only
};

std::unexpected<GemmaWorkerError> fail(WorkerErrorKind kind) {
  return std::unexpected(GemmaWorkerError(kind));
}

bool is_fault(WorkerErrorKind kind) {
  using enum WorkerErrorKind;
  return kind == context_unavailable || kind == vision_evaluation_failed ||
         kind == token_decode_failed || kind == decode_failed || kind == worker_panicked;
}

bool is_interruption(WorkerErrorKind kind) {
  return kind == WorkerErrorKind::watchdog_timeout || kind == WorkerErrorKind::turn_cancelled;
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

class Session {
 public:
  Session(const SessionInputs& inputs, llama_model* model, llama_context* context)
      : in_(inputs), model_(model), context_(context), vocab_(llama_model_get_vocab(model)) {}

  // Serves commands until the session must end.
  SessionEnd serve() {
    while (true) {
      std::optional<WorkerCommand> command;
      if (in_.pending->has_value()) {
        command = std::move(*in_.pending);
        in_.pending->reset();
      } else {
        command = in_.commands->receive();
      }
      if (!command) return {SessionEndKind::channel_closed, nullptr};
      if (std::holds_alternative<ShutdownCommand>(*command)) return {SessionEndKind::shutdown, nullptr};
      if (auto* unload = std::get_if<UnloadCommand>(&*command)) {
        llama_memory_clear(llama_get_memory(context_), true);
        return {SessionEndKind::unload_served, unload->reply};
      }
      if (!answer(std::get<CompleteCommand>(*command))) {
        return {SessionEndKind::fault_restart, nullptr};
      }
    }
  }

 private:
  // Serves one completion and replies. False when the session must restart.
  bool answer(CompleteCommand& command) {
    // A request cancelled while it waited its turn has been answered by its caller.
    if (!take_request(*command.claim, RequestClaim::started)) return true;
    command.reply->send(CompletionStarted{});
    const CompletionControl control{command.caller_gave_up, command.turn,
                                    Clock::now() + command.budget};
    // Every decode of this request, prompt chunks included, stops part-way once it must.
    const AbortScope abort(context_, [&control] { return control.stop_kind().has_value(); });
    CompletionReply reply = fail(WorkerErrorKind::worker_panicked);
    try {
      reply = command.images.empty() ? complete_text(command, control)
                                     : complete_vision(command, control);
    } catch (...) {
      reply = fail(WorkerErrorKind::worker_panicked);
    }
    if (!reply && is_interruption(reply.error().kind())) {
      keep_cache_consistent();
    } else if (!reply) {
      reset_cache();
    }
    const bool restart = !reply && is_fault(reply.error().kind());
    if (command.caller_gave_up->load(std::memory_order_acquire)) {
      command.reply->send(CompletionReply(fail(WorkerErrorKind::watchdog_timeout)));
      return !restart;
    }
    if (!reply) {
      if (reply.error().kind() != WorkerErrorKind::turn_cancelled) {
        in_.health->update_failure(reply.error().code(), WorkerPhase::degraded);
      }
      command.reply->send(std::move(reply));
      return !restart;
    }
    in_.health->update_success(reply->receipt.elapsed_ms);
    command.reply->send(std::move(reply));
    return true;
  }

  CompletionReply complete_text(CompleteCommand& command, const CompletionControl& control) {
    const auto started = Clock::now();
    const std::int64_t started_at_ms = foundation::unix_time_ms_i64();
    if (auto kind = control.stop_kind()) return fail(*kind);
    const contracts::ValidatedLocalCompletion& completion = command.completion;
    if (auto guard = check_ambient_guidance(completion); !guard) return std::unexpected(guard.error());

    auto structured = prepare_structured_output(vocab_, completion);
    if (!structured) return std::unexpected(structured.error());
    std::optional<prompt::Prompt> prompt;
    if (in_.profile.generic_chat_template) {
      prompt = prompt::format_embedded_chat_prompt(model_, completion.messages);
    } else {
      prompt = prompt::format_gemma4_prompt_with_media(completion.messages);
    }
    if (!prompt) return fail(WorkerErrorKind::tokenization_failed);
    const auto tokens = prompt::tokenize_prompt(vocab_, *prompt);
    if (!tokens || tokens->empty()) return fail(WorkerErrorKind::tokenization_failed);

    auto budget = local_token_budget(vocab_, completion, tokens->size());
    if (budget.disposition != context_capacity::TokenBudgetDisposition::fits) {
      return std::unexpected(GemmaWorkerError::input_too_large(std::move(budget)));
    }
    auto reused = reuse_prompt_cache(command.cache_scope, *tokens);
    if (!reused) return std::unexpected(reused.error());
    if (auto prefilled = prefill(*tokens, *reused, control); !prefilled) {
      return std::unexpected(prefilled.error());
    }

    CompletionReply reply = generate(
        command, control,
        {.started = started,
         .started_at_ms = started_at_ms,
         .text = prompt->text(),
         .tokens = *tokens,
         .cached_tokens = &cache_.current,
         .first_position = static_cast<llama_pos>(tokens->size()),
         .input_tokens = tokens->size(),
         .seed = seed_from_digest(completion.input_digest()),
         .budget = std::move(budget),
         .structured = std::move(*structured),
         .projector_sha256 = std::nullopt});
    if (reply) {
      reply->receipt.prompt_cache = contracts::LocalPromptCacheDiagnostics{
          context_capacity::saturate_u32(*reused),
          context_capacity::saturate_u32(tokens->size() - *reused)};
    }
    return reply;
  }

  // One completion with images: the projector is loaded and verified on first use, text and
  // images are evaluated through the multimodal library, and nothing is cached.
  CompletionReply complete_vision(CompleteCommand& command, const CompletionControl& control) {
    reset_cache();
    if (auto loaded = load_projector(); !loaded) return std::unexpected(loaded.error());
    const auto started = Clock::now();
    const std::int64_t started_at_ms = foundation::unix_time_ms_i64();
    if (auto kind = control.stop_kind()) return fail(*kind);
    const contracts::ValidatedLocalCompletion& completion = command.completion;
    auto structured = prepare_structured_output(vocab_, completion);
    if (!structured) return std::unexpected(structured.error());

    std::vector<std::unique_ptr<mtmd_bitmap, BitmapDeleter>> bitmaps;
    for (const auto& image : command.images) {
      auto wrapper = mtmd_helper_bitmap_init_from_buf(
          vision_.get(), reinterpret_cast<const unsigned char*>(image.bytes.data()),
          image.bytes.size(), false, mtmd_helper_init_opt_default());
      if (wrapper.bitmap == nullptr) return fail(WorkerErrorKind::vision_image_decode_failed);
      mtmd_bitmap_set_id(wrapper.bitmap, image.sha256.c_str());
      bitmaps.emplace_back(wrapper.bitmap);
    }
    const std::string marker = mtmd_default_marker();
    const prompt::Prompt prompt = prompt::format_gemma4_prompt_with_media(
        completion.messages, prompt::MediaMarker{marker, bitmaps.size()});

    // Markup pieces are split at the media markers, which become image parts; contents stay
    // plain text, so only the formatter's markers and images reach the model as such.
    std::vector<mtmd_input_text> texts;
    texts.reserve(prompt.pieces.size() * 2 + bitmaps.size() + 1);
    std::vector<mtmd_input_part> parts;
    std::size_t next_bitmap = 0;
    for (const prompt::PromptPiece& piece : prompt.pieces) {
      std::string_view rest = piece.text;
      while (!rest.empty()) {
        const std::size_t at = piece.markup ? rest.find(marker) : std::string_view::npos;
        const std::string_view text = rest.substr(0, at);
        if (!text.empty()) {
          texts.push_back({text.data(), text.size(), false, piece.markup});
          parts.push_back({&texts.back(), nullptr});
        }
        if (at == std::string_view::npos) break;
        if (next_bitmap == bitmaps.size()) return fail(WorkerErrorKind::vision_tokenization_failed);
        parts.push_back({nullptr, bitmaps[next_bitmap++].get()});
        rest.remove_prefix(at + marker.size());
      }
    }
    std::vector<const mtmd_input_part*> part_pointers;
    for (const mtmd_input_part& part : parts) part_pointers.push_back(&part);
    std::unique_ptr<mtmd_input_chunks, ChunksDeleter> chunks(mtmd_input_chunks_init());
    if (mtmd_tokenize_from_parts(vision_.get(), chunks.get(), part_pointers.data(),
                                 part_pointers.size(), false) != 0) {
      return fail(WorkerErrorKind::vision_tokenization_failed);
    }
    const std::size_t n_tokens = mtmd_helper_get_n_tokens(chunks.get());
    const llama_pos n_pos = mtmd_helper_get_n_pos(chunks.get());
    if (n_pos < 0) return fail(WorkerErrorKind::vision_tokenization_failed);
    const std::size_t input = std::max(n_tokens, static_cast<std::size_t>(n_pos));
    auto budget = local_token_budget(vocab_, completion, input);
    if (budget.disposition != context_capacity::TokenBudgetDisposition::fits) {
      return std::unexpected(GemmaWorkerError::input_too_large(std::move(budget)));
    }
    std::vector<llama_token> text_tokens;
    for (std::size_t i = 0; i < mtmd_input_chunks_size(chunks.get()); ++i) {
      std::size_t count = 0;
      const llama_token* tokens =
          mtmd_input_chunk_get_tokens_text(mtmd_input_chunks_get(chunks.get(), i), &count);
      if (tokens != nullptr) text_tokens.insert(text_tokens.end(), tokens, tokens + count);
    }
    llama_memory_clear(llama_get_memory(context_), true);
    if (auto kind = control.stop_kind()) return fail(*kind);
    llama_pos new_n_past = 0;
    if (mtmd_helper_eval_chunks(vision_.get(), context_, chunks.get(), 0, 0, kBatchTokens, true,
                                &new_n_past) != 0 ||
        new_n_past < 0) {
      if (auto kind = control.stop_kind()) return fail(*kind);
      return fail(WorkerErrorKind::vision_evaluation_failed);
    }
    if (auto kind = control.stop_kind()) return fail(*kind);

    std::string seed_text = completion.input_digest();
    seed_text.push_back('\0');
    for (std::size_t i = 0; i < command.images.size(); ++i) {
      if (i > 0) seed_text.push_back('\0');
      seed_text += command.images[i].sha256;
    }
    return generate(command, control,
                    {.started = started,
                     .started_at_ms = started_at_ms,
                     .text = prompt.text(),
                     .tokens = text_tokens,
                     .first_position = new_n_past,
                     .input_tokens = input,
                     .seed = seed_from_digest(foundation::sha256_hex(seed_text)),
                     .budget = std::move(budget),
                     .structured = std::move(*structured),
                     .projector_sha256 = projector_sha256_});
  }

  // Generates the answer to an evaluated prompt and builds its receipt. `command.images` is
  // empty for a text completion.
  CompletionReply generate(CompleteCommand& command, const CompletionControl& control,
                           EvaluatedPrompt evaluated) {
    const contracts::ValidatedLocalCompletion& completion = command.completion;
    GenerationRequest generation;
    generation.context = context_;
    generation.prompt_tokens = evaluated.tokens;
    generation.evaluated_tokens = evaluated.cached_tokens;
    generation.seed = evaluated.seed;
    generation.max_output_tokens = completion.max_output_tokens;
    generation.profile = completion.sampling_profile;
    if (evaluated.structured) generation.grammar = std::move(evaluated.structured->sampler);
    generation.first_position = evaluated.first_position;
    generation.control = &control;
    generation.on_delta = command.on_delta;
    auto generated = generate_completion(std::move(generation));
    if (!generated) return std::unexpected(generated.error());

    contracts::ReceiptFacts facts;
    facts.token_budget = std::move(evaluated.budget);
    facts.model_id = in_.profile.model_id;
    facts.model_sha256 = in_.profile.model_sha256;
    facts.prompt_text = std::move(evaluated.text);
    facts.output_text = generated->output;
    facts.projector_sha256 = std::move(evaluated.projector_sha256);
    facts.backend_fallback_reason_code = in_.backend_fallback_reason_code;
    facts.input_tokens = evaluated.input_tokens;
    facts.output_tokens = generated->output_tokens;
    facts.started_at_ms = evaluated.started_at_ms;
    const Clock::duration elapsed = Clock::now() - evaluated.started;
    facts.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    if (evaluated.structured) {
      facts.structured_output = std::move(evaluated.structured->diagnostics);
    }
    facts.requested_backend = LocalInferenceBackend::metal;
    facts.active_backend = in_.cpu ? LocalInferenceBackend::cpu : LocalInferenceBackend::metal;
    facts.stop_reason = generated->stop_reason;
    contracts::LocalCompletionReceipt receipt =
        contracts::build_receipt(completion, command.images, std::move(facts));
    return contracts::LocalCompletionResponse{std::move(generated->output), std::move(receipt)};
  }

  // Loads the projector once per session, after checking it against the manifest.
  std::expected<void, GemmaWorkerError> load_projector() {
    if (vision_) return {};
    if (!in_.projector_path || in_.manifest == nullptr) {
      return fail(WorkerErrorKind::vision_projector_unavailable);
    }
    const char* verbose = std::getenv("VASK_LLAMA_VERBOSE");
    if (!llama_logging_enabled(verbose ? std::optional<std::string_view>(verbose) : std::nullopt)) {
      mtmd_helper_log_set(discard_mtmd_log, nullptr);
    }
    const auto artifact = in_.manifest->artifact(model_supply::kAssistantProjectorArtifactId);
    if (!artifact) return fail(WorkerErrorKind::vision_projector_unavailable);
    const auto verified = model_supply::verify_artifact_against(*artifact, *in_.projector_path);
    if (!verified) return fail(WorkerErrorKind::vision_projector_unavailable);
    mtmd_context_params params = mtmd_context_params_default();
    params.use_gpu = !in_.cpu;
    params.print_timings = false;
    params.n_threads = kProjectorThreads;
    params.media_marker = mtmd_default_marker();
    params.image_min_tokens = kImageTokens;
    params.image_max_tokens = kImageTokens;
    vision_.reset(mtmd_init_from_file(in_.projector_path->c_str(), model_, params));
    if (!vision_) return fail(WorkerErrorKind::vision_projector_unavailable);
    if (!mtmd_support_vision(vision_.get())) {
      vision_.reset();
      return fail(WorkerErrorKind::vision_unsupported);
    }
    projector_sha256_ = verified->sha256;
    in_.health->mark_vision_loaded(projector_sha256_);
    return {};
  }

  std::expected<void, GemmaWorkerError> check_ambient_guidance(
      const contracts::ValidatedLocalCompletion& completion) {
    auto parsed = foundation::read_json(completion.messages.front().content);
    if (!parsed || !parsed->is_object()) return {};
    const auto found = parsed->find("ambientModInstructions");
    if (found == parsed->end() || !found->is_string()) return {};
    const std::string& guidance = found->get_ref<const std::string&>();
    const auto tokens = prompt::tokenize_text(vocab_, guidance, true);
    if (guidance.size() > kAmbientBytes) return fail(WorkerErrorKind::ambient_budget_exceeded);
    if (!tokens) return fail(WorkerErrorKind::tokenization_failed);
    if (tokens->size() > kAmbientTokens) return fail(WorkerErrorKind::ambient_budget_exceeded);
    return {};
  }

  // Restores or keeps the state of `scope` and returns how many prompt tokens it already holds.
  std::expected<std::size_t, GemmaWorkerError> reuse_prompt_cache(
      const std::optional<std::string>& scope, const std::vector<llama_token>& prompt) {
    llama_memory_t memory = llama_get_memory(context_);
    if (!scope || scope != cache_.scope) {
      std::optional<PromptSnapshot> restore;
      if (scope) {
        const auto found = std::find_if(cache_.snapshots.begin(), cache_.snapshots.end(),
                                        [&](const PromptSnapshot& s) { return s.scope == *scope; });
        if (found != cache_.snapshots.end()) {
          restore = std::move(*found);
          cache_.snapshots.erase(found);
        }
      }
      save_current_state(restore ? restore->state.size() : 0);
      llama_memory_clear(memory, true);
      cache_.current.clear();
      if (restore) {
        const std::size_t written = llama_state_seq_set_data_ext(
            context_, restore->state.data(), restore->state.size(), 0, 0);
        if (written != 0) {
          cache_.current = std::move(restore->tokens);
        } else {
          llama_memory_clear(memory, true);
        }
      }
      cache_.scope = scope;
    }
    if (!scope) {
      llama_memory_clear(memory, true);
      cache_.current.clear();
      return 0;
    }
    std::size_t common = 0;
    while (common < cache_.current.size() && common < prompt.size() &&
           cache_.current[common] == prompt[common]) {
      ++common;
    }
    std::size_t reuse = std::min(common, prompt.size() - 1);
    if (reuse == 0) {
      llama_memory_clear(memory, true);
      cache_.current.clear();
      return 0;
    }
    if (!llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(reuse), -1)) {
      llama_memory_clear(memory, true);
      cache_.current.clear();
      return 0;
    }
    cache_.current.resize(reuse);
    return reuse;
  }

  // Saves the current scope's state as a snapshot when it fits the cache limit.
  void save_current_state(std::size_t restore_size) {
    if (!cache_.scope || cache_.current.empty()) return;
    const std::size_t size = llama_state_seq_get_size_ext(context_, 0, 0);
    const std::size_t total = saturating_add(size, restore_size);
    if (total < 1 || total > kPromptCacheLimit) return;
    auto queued = [&] {
      std::size_t sum = total;
      for (const PromptSnapshot& s : cache_.snapshots) sum = saturating_add(sum, s.state.size());
      return sum;
    };
    while (!cache_.snapshots.empty() &&
           (cache_.snapshots.size() > kMaxSnapshots - 1 || queued() > kPromptCacheLimit)) {
      cache_.snapshots.pop_front();
    }
    std::vector<std::uint8_t> state(size);
    if (llama_state_seq_get_data_ext(context_, state.data(), size, 0, 0) != size) return;
    cache_.snapshots.push_back({*cache_.scope, std::move(cache_.current), std::move(state)});
    cache_.current.clear();
  }

  std::expected<void, GemmaWorkerError> prefill(const std::vector<llama_token>& tokens,
                                                std::size_t from, const CompletionControl& control) {
    llama_batch batch = llama_batch_init(kBatchTokens, 0, 1);
    std::expected<void, GemmaWorkerError> result;
    std::size_t at = from;
    while (at < tokens.size()) {
      if (auto kind = control.stop_kind()) {
        result = fail(*kind);
        break;
      }
      const std::size_t count = std::min<std::size_t>(tokens.size() - at, kBatchTokens);
      batch.n_tokens = static_cast<std::int32_t>(count);
      for (std::size_t i = 0; i < count; ++i) {
        batch.token[i] = tokens[at + i];
        batch.pos[i] = static_cast<llama_pos>(at + i);
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = at + i + 1 == tokens.size() ? 1 : 0;
      }
      if (llama_decode(context_, batch) != 0) {
        const auto kind = control.stop_kind();
        result = fail(kind ? *kind : WorkerErrorKind::decode_failed);
        break;
      }
      cache_.current.insert(cache_.current.end(), tokens.begin() + static_cast<std::ptrdiff_t>(at),
                            tokens.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
    }
    llama_batch_free(batch);
    return result;
  }

  // After an interrupted request: drop whatever KV entries lie past the tokens the cache
  // records, so the next request of this scope can reuse them.
  void keep_cache_consistent() {
    if (!llama_memory_seq_rm(llama_get_memory(context_), 0,
                             static_cast<llama_pos>(cache_.current.size()), -1)) {
      reset_cache();
    }
  }

  void reset_cache() {
    llama_memory_clear(llama_get_memory(context_), true);
    cache_ = PromptCache{};
  }

  const SessionInputs& in_;
  llama_model* model_;
  llama_context* context_;
  const llama_vocab* vocab_;
  PromptCache cache_;
  std::unique_ptr<mtmd_context, MtmdDeleter> vision_;
  std::string projector_sha256_;
};

}  // namespace

std::uint32_t seed_from_digest(std::string_view digest) {
  std::uint32_t seed = 0;
  const std::string_view head = digest.substr(0, 8);
  const auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), seed, 16);
  if (head.size() != 8 || error != std::errc() || end != head.data() + head.size()) {
    return kFixedSeed;
  }
  return seed;
}

std::expected<SessionEnd, GemmaWorkerError> run_loaded_session_profile(const SessionInputs& inputs) {
  llama_model_params model_params = llama_model_default_params();
  model_params.n_gpu_layers = inputs.cpu ? 0 : 99;
  model_params.load_mode = llama_supports_mmap() ? LLAMA_LOAD_MODE_MMAP : LLAMA_LOAD_MODE_NONE;
  ggml_backend_dev_t no_devices[] = {nullptr};
  if (inputs.cpu) model_params.devices = no_devices;
  std::unique_ptr<llama_model, ModelDeleter> model(
      llama_model_load_from_file(inputs.model_path.c_str(), model_params));
  if (!model) return fail(WorkerErrorKind::model_load_failed);

  std::unique_ptr<llama_context, ContextDeleter> context(
      llama_init_from_model(model.get(), content_context_params(inputs.context_tokens)));
  if (!context) return fail(WorkerErrorKind::context_unavailable);

  inputs.health->mark_ready(inputs.cpu ? LocalInferenceBackend::cpu : LocalInferenceBackend::metal);
  if (*inputs.startup) {
    (*inputs.startup)->send({});
    inputs.startup->reset();
  }
  Session session(inputs, model.get(), context.get());
  return session.serve();
}

}  // namespace vask::inference::worker
