// Which model produced an assistant message, recorded in its metadata as
// "responseModelProvenance" only after the turn's own evidence backs the claim: a native answer
// needs a successful native receipt, a model answer the completion receipt of that very model,
// agreeing with the chat's binding.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/enumerations.hpp"
#include "data/native_data_error.hpp"
#include "foundation/json.hpp"

namespace vask::data::provenance {

inline constexpr std::string_view kProvenanceKey = "responseModelProvenance";
inline constexpr std::string_view kInvalidModelProvenance = "data_invalid_model_provenance";

// The chat's stored binding as the projection sees it.
struct SessionBinding {
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;
};

// Whether the projection acts: an assistant message with a model id whose metadata is not an
// object, or is an object with a "turnEvidence" member. Otherwise the metadata is stored as given.
bool needs_response_model_provenance(MessageRole role, const std::optional<std::string>& model_id,
                                     const foundation::Json& metadata);

// The metadata to store. When needs_response_model_provenance is false it is returned unchanged.
// Otherwise the attribution is checked against metadata.turnEvidence and `session` and the
// metadata comes back with "responseModelProvenance": {"executionKind": "native", "local" or
// "cloud", "providerId": text or null, "modelId": text}. Refusals: "data_invalid_model_provenance"
// for "chat_message", field "metadata.responseModelProvenance"; a session binding with a provider
// but no model is "data_corrupt" for "chat_session", field "modelSelection".
std::expected<foundation::Json, NativeDataError> project_response_model_provenance(
    const SessionBinding& session, MessageRole role, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, foundation::Json metadata);

}  // namespace vask::data::provenance
