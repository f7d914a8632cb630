#include "data/provenance.hpp"

#include <utility>

namespace vask::data::provenance {

namespace {

NativeDataError refuse(std::string_view diagnostic) {
  return NativeDataError::field(kInvalidModelProvenance, "chat_message",
                                "metadata.responseModelProvenance", diagnostic);
}

bool is_native_model(std::string_view model_id) {
  return model_id == "system.native_result" || model_id == "system.runtime_status";
}

const foundation::Json* member(const foundation::Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const foundation::Json& object, std::string_view key) {
  const foundation::Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool has_successful_native_receipt(const foundation::Json& evidence) {
  const foundation::Json* receipts = member(evidence, "nativeReceipts");
  if (receipts == nullptr || !receipts->is_array()) return false;
  for (const foundation::Json& receipt : *receipts) {
    if (text_member(receipt, "status") == "success") return true;
  }
  return false;
}

// Checks a model answer against the completion receipt and the chat's binding; returns the
// execution kind ("local" or "cloud").
std::expected<std::string, NativeDataError> checked_model_answer(
    const SessionBinding& session, const std::optional<std::string>& provider_id,
    const std::string& model_id, const foundation::Json& evidence) {
  const foundation::Json* receipt = member(evidence, "contentModelReceipt");
  if (receipt == nullptr || !receipt->is_object()) {
    return std::unexpected(refuse("assistant model attribution has no content completion receipt"));
  }
  const std::optional<std::string> kind = text_member(*receipt, "kind");
  const std::optional<std::string> receipt_model = text_member(*receipt, "modelId");
  const std::optional<std::string> receipt_provider = text_member(*receipt, "providerId");
  if (receipt_model != model_id) {
    return std::unexpected(
        refuse("assistant model identifier does not match the completion receipt"));
  }
  if (kind == "cloud" && !receipt_provider) {
    return std::unexpected(refuse("cloud completion receipt has no provider identifier"));
  }
  if (kind != "cloud" && kind != "local") {
    return std::unexpected(
        refuse("completion receipt kind does not match the committed response binding"));
  }
  if (receipt_provider != provider_id) {
    return std::unexpected(
        refuse("assistant provider identifier does not match the completion receipt"));
  }
  const bool bound_cloud = session.provider_id.has_value();
  const bool bound_local = !bound_cloud && session.model_id.has_value();
  const bool agrees = (bound_cloud && kind == "cloud" && session.provider_id == provider_id &&
                       session.model_id == model_id) ||
                      (bound_local && kind == "local" && session.model_id == model_id) ||
                      (!bound_cloud && !bound_local);
  if (!agrees) {
    return std::unexpected(
        refuse("completion receipt kind does not match the committed response binding"));
  }
  return *kind;
}

}  // namespace

bool needs_response_model_provenance(MessageRole role, const std::optional<std::string>& model_id,
                                     const foundation::Json& metadata) {
  if (role != MessageRole::assistant || !model_id) return false;
  return !metadata.is_object() || metadata.contains("turnEvidence");
}

std::expected<foundation::Json, NativeDataError> project_response_model_provenance(
    const SessionBinding& session, MessageRole role, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, foundation::Json metadata) {
  if (!needs_response_model_provenance(role, model_id, metadata)) return metadata;
  if (!metadata.is_object()) {
    return std::unexpected(refuse("chat message metadata is not an object"));
  }
  if (session.provider_id && !session.model_id) {
    return std::unexpected(NativeDataError::corrupt("chat_session", "modelSelection"));
  }
  const foundation::Json& evidence = metadata["turnEvidence"];
  std::string kind = "native";
  if (is_native_model(*model_id)) {
    if (provider_id)
      return std::unexpected(refuse("native response cannot claim a cloud provider"));
    if (!has_successful_native_receipt(evidence)) {
      return std::unexpected(refuse("native response has no successful native execution receipt"));
    }
  } else {
    auto checked = checked_model_answer(session, provider_id, *model_id, evidence);
    if (!checked) return std::unexpected(std::move(checked.error()));
    kind = std::move(*checked);
  }
  metadata[std::string(kProvenanceKey)] = {
      {"executionKind", kind},
      {"providerId", provider_id ? foundation::Json(*provider_id) : foundation::Json(nullptr)},
      {"modelId", *model_id}};
  return metadata;
}

}  // namespace vask::data::provenance
