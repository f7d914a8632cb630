// What the turn pipeline reaches besides the runtime and the store.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "credentials/credential_backend.hpp"
#include "turns/runtime/local_completion.hpp"

namespace vask::turns::pipeline {

// Told how far a turn has come, for measurements; either member may be empty.
struct PipelineObserver {
  // A stage of the pipeline ended: "context", "planning", then "answer".
  std::function<void(std::string_view stage)> stage_ended;
  // The on-device answer is about to be asked of the model with this call.
  std::function<void(const runtime::LocalCompletionCall& call)> local_answer_requested;
  // The on-device capability selection, which streams the answer itself when no tool is needed,
  // is about to be asked of the model with this call.
  std::function<void(const runtime::LocalCompletionCall& call)> local_selection_requested;
};

struct PipelineServices {
  // The provider-key vault; without one no cloud provider key can be read.
  std::shared_ptr<const credentials::CredentialBackend> credentials;
  PipelineObserver observer = {};
};

}  // namespace vask::turns::pipeline
