#include "turns/tool_proposals/transport_envelope_normalization.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/model_facing_arguments_schema.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxNormalizedPaths = 64;
constexpr std::size_t kMaxArgumentPaths = 61;

ToolProposalResult<Json> arguments_schema(const std::string& capability_id,
                                          const routing::CapabilityDescriptor& descriptor,
                                          const Json& candidate,
                                          const DeliverableArgumentModels& models) {
  if (capability_id == kFinancialXlsx) {
    return model_facing_arguments_schema(capability_id, descriptor.downstream_model_schema);
  }
  if (capability_id == kExecutiveDocx && candidate.contains("sourceBackedDocument")) {
    if (!models.source_backed_docx_model_schema) {
      return std::unexpected(ToolProposalError::resolver_unavailable(capability_id));
    }
    return models.source_backed_docx_model_schema();
  }
  return direct_turn_model_schema(capability_id, descriptor.downstream_model_schema);
}

// Rebuilds a flat call into an envelope; false when the candidate is left as it was.
ToolProposalResult<bool> rebuild_flat_call(Json& candidate,
                                           const routing::TurnExecutionContext& context,
                                           const routing::CapabilityManifest& manifest,
                                           const DeliverableArgumentModels& models,
                                           std::vector<std::string>& paths) {
  std::optional<std::string> capability;
  const Json* named = nullptr;
  for (std::string_view name : {"capabilityId", "capability"}) {
    if (const auto found = candidate.find(name); found != candidate.end()) {
      named = &*found;
      break;
    }
  }
  if (named != nullptr && named->is_string()) {
    const auto& written = named->get_ref<const std::string&>();
    std::vector<std::string> matches;
    for (const std::string& id : context.capability_ids) {
      if (id == written || (written == "apple.mail.compose" && id == kMailDraft)) {
        matches.push_back(id);
      }
    }
    if (matches.size() != 1) {
      return std::unexpected(ToolProposalError::capability_not_accepted(written));
    }
    capability = matches.front();
  } else if (context.capability_ids.size() == 1) {
    capability = context.capability_ids.front();
  } else {
    return false;
  }

  const routing::CapabilityDescriptor* descriptor = manifest.get(*capability);
  if (descriptor == nullptr) {
    return std::unexpected(ToolProposalError::capability_unavailable(*capability));
  }
  auto schema = arguments_schema(*capability, *descriptor, candidate, models);
  if (!schema) return std::unexpected(schema.error());
  const Json* properties = nullptr;
  if (schema->is_object()) {
    const auto found = schema->find("properties");
    if (found != schema->end() && found->is_object()) properties = &*found;
  }

  Json arguments = candidate;
  for (std::string_view name : {"capabilityId", "capability", "turnId"}) {
    foundation::json_swap_remove(arguments, name);
  }
  std::optional<Json> carried_version;
  if (properties == nullptr || !properties->contains("schemaVersion")) {
    const auto version = arguments.find("schemaVersion");
    if (version != arguments.end() && *version == Json(1) && version->is_number_integer()) {
      foundation::json_swap_remove(arguments, "schemaVersion");
    }
    if (const auto root = candidate.find("schemaVersion"); root != candidate.end()) {
      carried_version = *root;
    }
  }
  for (const auto& [name, _] : arguments.items()) {
    const bool declared = properties != nullptr && properties->contains(name);
    if (!declared && !recoverable_single_tool_argument_key(*capability, name)) return false;
  }

  paths.push_back("$.proposals[0].capabilityId");
  std::size_t listed = 0;
  for (const auto& [name, _] : arguments.items()) {
    if (listed++ == kMaxArgumentPaths) break;
    paths.push_back("$.proposals[0].arguments." + name);
  }
  Json proposal = Json::object();
  proposal["capabilityId"] = *capability;
  proposal["arguments"] = std::move(arguments);
  Json envelope = Json::object();
  envelope["proposals"] = Json::array({std::move(proposal)});
  if (const auto turn = candidate.find("turnId"); turn != candidate.end()) {
    envelope["turnId"] = *turn;
  }
  if (carried_version) envelope["schemaVersion"] = std::move(*carried_version);
  candidate = std::move(envelope);
  return true;
}

}  // namespace

ToolProposalResult<std::optional<TransportEnvelopeNormalizationReceiptV1>>
normalize_executor_owned_transport_envelope(Json& candidate,
                                            const routing::TurnExecutionContext& context,
                                            const routing::CapabilityManifest& manifest,
                                            std::string_view input_digest,
                                            const DeliverableArgumentModels& models) {
  const Json received = candidate;
  std::vector<std::string> paths;
  if (candidate.is_object() && !candidate.contains("proposals")) {
    Json rebuilt = candidate;
    auto changed = rebuild_flat_call(rebuilt, context, manifest, models, paths);
    if (!changed) return std::unexpected(changed.error());
    if (*changed) candidate = std::move(rebuilt);
  }
  if (candidate.is_object()) {
    const auto proposals = candidate.find("proposals");
    if (proposals != candidate.end() && proposals->is_array()) {
      if (!candidate.contains("schemaVersion")) {
        candidate["schemaVersion"] = 1;
        paths.push_back("$.schemaVersion");
      }
      if (!candidate.contains("turnId")) {
        candidate["turnId"] = context.decision.turn_id;
        paths.push_back("$.turnId");
      }
    }
  }
  if (foundation::json_equal(candidate, received)) return std::nullopt;

  std::ranges::sort(paths);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  auto output_digest = digest_serializable_json(candidate);
  if (!output_digest) return std::unexpected(output_digest.error());
  TransportEnvelopeNormalizationReceiptV1 receipt;
  receipt.input_sha256 = std::string(input_digest);
  receipt.output_sha256 = std::move(*output_digest);
  receipt.normalized_path_count = static_cast<std::uint16_t>(
      std::min<std::size_t>(paths.size(), std::numeric_limits<std::uint16_t>::max()));
  paths.resize(std::min(paths.size(), kMaxNormalizedPaths));
  receipt.normalized_paths = std::move(paths);
  return receipt;
}

}  // namespace vask::turns::tool_proposals
