#include "routing/router_engine.hpp"

#include <cstddef>

namespace vask::routing {
namespace {

struct KindText {
  std::string_view code;
  std::string_view message;
};

constexpr auto kKinds = std::to_array<KindText>({
    {"router_worker_spawn_failed", "Qwen router worker could not be spawned"},
    {"router_backend_unavailable", "Qwen router backend is unavailable"},
    {"router_model_load_failed", "Qwen router model could not be loaded"},
    {"router_context_unavailable", "Qwen router context could not be allocated"},
    {"router_startup_timeout", "Qwen router startup exceeded its watchdog"},
    {"router_watchdog_timeout", "Qwen router inference exceeded its watchdog"},
    {"router_worker_unavailable", "Qwen router worker is unavailable"},
    {"router_request_invalid", "Qwen router request is invalid"},
    {"router_input_too_large", "Qwen router input exceeds its dedicated context"},
    {"router_tokenization_failed", "Qwen router could not tokenize its input"},
    {"router_grammar_invalid", "Qwen router grammar is invalid"},
    {"router_grammar_sampling_failed", "Qwen router grammar could not select a token"},
    {"router_decode_failed", "Qwen router context decode failed"},
    {"router_cache_reset_failed", "Qwen router stable-prefix cache could not be reset"},
    {"router_worker_panicked", "Qwen router worker panicked and stopped"},
});

static_assert(kKinds.size() == static_cast<std::size_t>(QwenWorkerErrorKind::worker_panicked) + 1);

}  // namespace

foundation::Error qwen_worker_error(QwenWorkerErrorKind kind) {
  const KindText& text = kKinds[static_cast<std::size_t>(kind)];
  return {std::string(text.code), std::string(text.message)};
}

}  // namespace vask::routing
