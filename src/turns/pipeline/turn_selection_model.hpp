// The content model behind a turn's capability selection: the on-device model through the
// runtime's local completion (the offered schema as its grammar) or the configured cloud provider
// through a streamed, schema-bound completion; and the turn's streamed answer in the main window.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credentials/credential_backend.hpp"
#include "data/store/data_store.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/secret_string.hpp"
#include "inference/contracts/completion_request.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/selection/capability_selection_call.hpp"

namespace vask::turns::pipeline {

// The provider, model and key a cloud selection call is sent with.
struct CloudSelectionEndpoint {
  provider_catalog::CloudProviderDescriptor descriptor;
  std::string model_id;
  foundation::SecretString api_key;
};

// Resolves the turn's cloud endpoint when a cloud call is made.
using CloudEndpointResolver =
    std::function<std::expected<CloudSelectionEndpoint, ChatTurnError>(std::string_view turn_id)>;

// The turn's configured cloud model with its provider and stored key. Errors at stage
// "tool_proposal": "turn_cloud_not_configured" (no key stored, or no vault),
// "turn_cloud_credential_unavailable", "turn_cloud_provider_unavailable"; the exact model's at
// "preflight".
std::expected<CloudSelectionEndpoint, ChatTurnError> stored_cloud_selection_endpoint(
    const data::store::DataStore& store, const credentials::CredentialBackend* credentials,
    const runtime::SessionTurnContext& models, std::string_view turn_id);

// One selection call at the cloud provider: the contract as the system message, the task as the
// user message with the turn's verified `images`, the offered schema as structured output, raw
// output chunks to `call.on_output`.
// Errors at stage "tool_proposal": "turn_cloud_model_unavailable"; "turn_air_gap_blocked" (user
// action: disable air gap); "turn_cloud_tool_proposal_failed" with the transport's message.
std::expected<selection::SelectionModelAnswer, ChatTurnError> complete_cloud_selection(
    const CloudSelectionEndpoint& endpoint, const selection::SelectionModelCall& call,
    std::vector<inference::contracts::LocalVisionInput> images,
    const foundation::CancellationToken& cancellation);

// The messages of an on-device selection call: the contract (a compact one without its schema,
// which it describes in words and the grammar enforces) and the task, as the synthesis splits them.
std::vector<inference::contracts::LocalChatMessage> local_selection_messages(
    const selection::SelectionModelCall& call);

// The selection may answer the turn itself, so each call carries the turn's verified images as
// the answer call would; a changed image or a model without vision ends the call with its error.
// Thread safety: stream_answer may run on the model's output thread; the streamed answer guards
// its own state.
class TurnSelectionModel final : public selection::SelectionModel {
 public:
  // The streamed answer's clock starts now. `context` must outlive the model. `local_requested`
  // (may be empty) is told of an on-device call before it is asked.
  TurnSelectionModel(runtime::TurnRuntime& runtime, const data::store::DataStore& store,
                     const SubmitChatTurnRequest& request, const TurnContext& context,
                     foundation::CancellationToken cancellation,
                     CloudEndpointResolver cloud_endpoint,
                     std::function<void(const runtime::LocalCompletionCall&)> local_requested = {});

  std::expected<selection::SelectionModelAnswer, ChatTurnError> complete(
      const selection::SelectionModelCall& call) override;
  void stream_answer(std::string_view piece) override;
  std::expected<std::optional<std::uint64_t>, ChatTurnError> finish_answer(
      std::string_view final_response) override;

 private:
  std::expected<selection::SelectionModelAnswer, ChatTurnError> complete_local(
      const selection::SelectionModelCall& call,
      std::vector<inference::contracts::LocalVisionInput> images);

  runtime::TurnRuntime& runtime_;
  const data::store::DataStore& store_;
  const SubmitChatTurnRequest& request_;
  const TurnContext& context_;
  foundation::CancellationToken cancellation_;
  CloudEndpointResolver cloud_endpoint_;
  std::function<void(const runtime::LocalCompletionCall&)> local_requested_;
  runtime::ActiveTurnResponse response_;
  runtime::DeltaSink sink_;
  bool cloud_route_ = false;
};

}  // namespace vask::turns::pipeline
