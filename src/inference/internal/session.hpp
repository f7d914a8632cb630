// A session: one model and one context loaded on one backend, serving the worker's commands one
// at a time until an unload, a shut-down, a closed channel or a fault that needs a fresh
// context. Runs only on the worker thread, which owns every llama.cpp object it creates.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "inference/worker_types.hpp"

namespace vask::inference::worker {

struct ModelProfile {
  std::string model_id;
  std::string model_sha256;
  bool generic_chat_template = false;
};

struct SessionInputs {
  std::filesystem::path model_path;
  ModelProfile profile;
  std::optional<std::filesystem::path> projector_path;
  const model_supply::ModelManifest* manifest = nullptr;
  std::uint32_t context_tokens = 0;
  foundation::Channel<WorkerCommand>* commands = nullptr;
  std::optional<WorkerCommand>* pending = nullptr;  // served first when present
  // Told once, when the model and context are ready; reset after telling.
  std::shared_ptr<foundation::Channel<std::expected<void, GemmaWorkerError>>>* startup = nullptr;
  SharedHealth* health = nullptr;
  bool cpu = true;
  std::optional<std::string> backend_fallback_reason_code;
};

enum class SessionEndKind { unload_served, fault_restart, shutdown, channel_closed };

struct SessionEnd {
  SessionEndKind kind;
  std::shared_ptr<foundation::Channel<UnloadReply>> unload_reply;  // for unload_served
};

// Loads, acknowledges start-up, serves. A start error is backend_unavailable, model_load_failed
// or context_unavailable. Never returns while a request is half served.
std::expected<SessionEnd, GemmaWorkerError> run_loaded_session_profile(const SessionInputs& inputs);

// The sampling seed: the first 8 hex digits of `digest`, or 0x5641534B when they do not parse.
std::uint32_t seed_from_digest(std::string_view digest);

}  // namespace vask::inference::worker
