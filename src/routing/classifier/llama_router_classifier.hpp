// The classifier on llama.cpp: loads the router model on the CPU (or a GPU when asked), keeps one
// 4608-token context whose stable prefix stays decoded between requests, and labels a request by
// comparing the next-token scores of the single-token labels "local" and "cloud". A prompt too
// long for the context is classified on its head and tail and marked as cut. Requests are those
// of micro_router_request: the user's text inside them is read as plain text, never as markers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/error.hpp"
#include "routing/classifier/qwen_worker.hpp"

namespace vask::routing {

inline constexpr std::uint32_t kRouterContextTokens = 4608;
// The stable prefix may hold at most this many tokens; a request may bring the context to one
// more token than this, never more.
inline constexpr std::size_t kStablePrefixTokenLimit = 4598;

// The default RouterClassifierLoader. Errors: router_backend_unavailable,
// router_model_load_failed, router_context_unavailable, router_tokenization_failed and
// router_decode_failed (for the stable prefix). Must run on the thread that will classify.
foundation::Result<std::unique_ptr<RouterClassifier>> load_llama_router_classifier(
    const std::filesystem::path& model_path, bool use_metal,
    const std::optional<std::string>& stable_prefix);

}  // namespace vask::routing
