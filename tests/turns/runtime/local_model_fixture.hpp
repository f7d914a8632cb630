// A turn runtime whose built-in model is a scripted fixture pinned by a manifest of the test's own,
// and the main-window events it emitted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/file_digest.hpp"
#include "model_download/model_manifest.hpp"
#include "support/gguf_fixtures.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime::runtime_test {

struct MainWindowEvents {
  std::mutex mutex;
  std::vector<std::pair<std::string, foundation::Json>> events;
};

// What a capability selection that answers the turn itself with `text`, with no tool, writes.
inline std::string direct_answer_script(std::string_view text) {
  return R"({"capabilityId":null,"finalResponse":")" + std::string(text) + R"("})";
}

// A runtime whose built-in model is a scripted fixture pinned by a manifest of the test's own;
// `adjust` may change the runtime's other options.
struct LocalModelRoot {
  explicit LocalModelRoot(const std::string& script, bool loop = false,
                          const std::function<void(TurnRuntimeOptions&)>& adjust = {}) {
    std::filesystem::create_directories(models());
    test_support::ScriptedModelOptions options;
    options.script = test_support::fixture_tokens(test_support::FixtureVocabulary::gemma4, script);
    options.loop_forever = loop;
    const auto model = test_support::write_scripted_model(models(), "assistant.gguf", options);
    const std::string manifest_text =
        R"({"schemaVersion":1,"artifacts":[{"id":"assistant.gemma-4-e2b.q4_0","fileName":")" +
        model.filename().string() + R"(","sha256":")" + *foundation::sha256_file_hex(model) +
        R"(","byteLength":)" + std::to_string(std::filesystem::file_size(model)) + "}]}";
    TurnRuntimeOptions runtime_options = root.options();
    runtime_options.model_root = models();
    runtime_options.model_manifest = *model_supply::read_model_manifest(manifest_text);
    runtime_options.event_emitter = [this](std::string_view name, foundation::Json payload) {
      std::lock_guard lock(main_window.mutex);
      main_window.events.emplace_back(std::string(name), std::move(payload));
    };
    if (adjust) adjust(runtime_options);
    runtime = root.make(std::move(runtime_options));
  }

  std::filesystem::path models() const { return root.folder.path() / "models"; }

  LocalCompletionCall call(std::vector<inference::contracts::LocalChatMessage> messages) const {
    LocalCompletionCall call;
    call.binding = model_registry::built_in_binding();
    call.request_id = "request-1";
    call.messages = std::move(messages);
    call.max_output_tokens = 64;
    call.context_limit_tokens = 4096;
    call.sampling = inference::contracts::LocalCompletionSamplingProfile::deterministic;
    call.turn_id = "turn_1";
    return call;
  }

  std::optional<LocalModelWorkerIdentity> loaded_identity() {
    auto slot = runtime->local_model().lock();
    if (!slot || !(*slot)->has_value()) return std::nullopt;
    return (**slot)->identity;
  }

  inference::worker::GemmaWorkerOwner* loaded_worker() {
    auto slot = runtime->local_model().lock();
    return slot && (*slot)->has_value() ? (**slot)->worker.get() : nullptr;
  }

  RuntimeRoot root;
  MainWindowEvents main_window;
  std::shared_ptr<TurnRuntime> runtime;
};

}  // namespace vask::turns::runtime::runtime_test
