#include "turns/runtime/routing_snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "network/airgap.hpp"
#include "network/reachability.hpp"
#include "turns/runtime/routing_conversation.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::sha256_hex;
using routing::SourceLabel;

constexpr std::uint64_t kOutputReservation = 1536;

std::string project_binding_text(const data::ProjectRecord& project,
                                 const std::optional<data::ProjectScratchpadRecord>& scratchpad) {
  foundation::Json binding = foundation::Json::object();
  binding["dataPolicy"] = project.data_policy == data::ProjectDataPolicy::cloud_permitted
                              ? "cloud_permitted"
                              : "local_only";
  binding["instructionsDigest"] = sha256_hex(project.instructions);
  binding["scratchpadDigest"] =
      scratchpad ? foundation::Json(sha256_hex(scratchpad->markdown)) : foundation::Json();
  binding["scratchpadRevision"] =
      scratchpad ? foundation::Json(scratchpad->revision) : foundation::Json();
  return foundation::write_compact_json(binding);
}

std::uint64_t quarter_rounded_up(std::string_view text) {
  return (foundation::count_scalar_values(text) + 3) / 4;
}

std::uint64_t context_estimate(std::span<const data::ChatMessageRecord> history,
                               std::string_view prompt) {
  std::uint64_t estimate = quarter_rounded_up(prompt);
  for (const data::ChatMessageRecord& message : history) {
    if (message.role == data::MessageRole::user || message.role == data::MessageRole::assistant) {
      estimate += quarter_rounded_up(message.content);
    }
  }
  return estimate;
}

// The newest assistant message, when it was a cloud answer that needed fresh information.
const data::ChatMessageRecord* cloud_research_answer(
    std::span<const data::ChatMessageRecord> history) {
  const auto newest = std::ranges::find_if(history.rbegin(), history.rend(), [](const auto& m) {
    return m.role == data::MessageRole::assistant;
  });
  if (newest == history.rend() || !newest->provider_id) return nullptr;
  const foundation::Json& metadata = newest->metadata;
  const auto route_pointer = foundation::Json::json_pointer("/turnEvidence/decision/reasoningRoute");
  const auto fresh_pointer =
      foundation::Json::json_pointer("/turnEvidence/decision/requiresFreshInformation");
  if (!metadata.contains(route_pointer) || !metadata.contains(fresh_pointer)) return nullptr;
  const foundation::Json& route = metadata.at(route_pointer);
  const foundation::Json& fresh = metadata.at(fresh_pointer);
  if (!route.is_string() || route.get<std::string>() != "cloud") return nullptr;
  if (!fresh.is_boolean() || !fresh.get<bool>()) return nullptr;
  return &*newest;
}

routing::AttachmentMetadata routing_metadata(
    const attachments::contracts::PersistedAttachment& attachment) {
  const auto& record = attachment.record;
  return {record.attachment_id, record.media_type, record.byte_length, record.content_digest,
          record.document.has_value() && record.document->indexed};
}

SourceLabel label(std::string segment_id, std::string_view source_type,
                  std::string_view principal, std::string digest) {
  return {std::move(segment_id), std::string(source_type), std::string(principal),
          std::move(digest)};
}

}  // namespace

void put_source_label(routing::TurnSnapshot& snapshot, SourceLabel label) {
  auto held = std::ranges::find(snapshot.source_labels, label.segment_id, &SourceLabel::segment_id);
  if (held != snapshot.source_labels.end()) {
    *held = std::move(label);
  } else {
    snapshot.source_labels.push_back(std::move(label));
  }
}

std::uint64_t context_budget_tokens(std::optional<std::uint32_t> limit) {
  const std::uint64_t bounded = limit ? std::clamp<std::uint64_t>(*limit, 4096, 32768) : 32768;
  return bounded - kOutputReservation;
}

routing::TurnSnapshot build_snapshot(
    const SubmitChatTurnRequest& request, const SessionTurnContext& context,
    std::string_view manifest_version,
    std::span<const attachments::contracts::PersistedAttachment> attachments,
    std::span<const data::ChatMessageRecord> messages,
    const std::optional<std::string>& selected_folder) {
  const bool air_gapped = network::airgap::AIR_GAP_MODE.load(std::memory_order_acquire);
  const bool network = !air_gapped && network::reachability::native_network_available();
  return build_snapshot_with_network(request, context, manifest_version, attachments, messages,
                                     selected_folder, network);
}

routing::TurnSnapshot build_snapshot_with_network(
    const SubmitChatTurnRequest& request, const SessionTurnContext& context,
    std::string_view manifest_version,
    std::span<const attachments::contracts::PersistedAttachment> attachments,
    std::span<const data::ChatMessageRecord> messages,
    const std::optional<std::string>& selected_folder, bool network_available) {
  std::vector<data::ChatMessageRecord> history;
  for (const data::ChatMessageRecord& message : messages) {
    if (message.turn_id != request.turn_id) history.push_back(message);
  }
  const bool local_only = context.local_only();
  const bool cloud_permitted = context.cloud_model.has_value() && !local_only;

  routing::TurnSnapshot snapshot;
  snapshot.turn_id = request.turn_id;
  snapshot.session_id = request.session_id;
  snapshot.user_prompt = request.prompt;
  snapshot.recent_conversation = routing_conversation(history);
  snapshot.capability_manifest_version = std::string(manifest_version);
  if (!context.cloud_pinned) snapshot.configured_local_model_ids = {context.local_model_id};
  if (cloud_permitted) {
    snapshot.configured_cloud_model_ids = {context.cloud_model->model_id};
    snapshot.provider_availability[context.cloud_model->provider_id] = context.cloud_usable;
  }
  snapshot.local_only = local_only;
  snapshot.cloud_permitted = cloud_permitted;
  snapshot.network_available = network_available;

  put_source_label(snapshot, label("user-prompt", "local_user_turn", "local_user",
                                   sha256_hex(request.prompt)));
  if (context.project) {
    std::string binding = project_binding_text(*context.project, context.scratchpad);
    put_source_label(snapshot, label("project-binding", "trusted_project_configuration",
                                     "local_user", sha256_hex(binding)));
    snapshot.recent_context.push_back(std::move(binding));
  }
  if (selected_folder) {
    put_source_label(snapshot,
                     label("folder-picker-selection", "native_folder_picker_selection",
                           "local_user", sha256_hex(foundation::to_utf8_lossy(*selected_folder))));
  }
  for (const auto& attachment : attachments) {
    snapshot.attachments.push_back(routing_metadata(attachment));
    put_source_label(snapshot, label("attachment-" + attachment.record.attachment_id,
                                     "native_picker_attachment", "external_attachment_data",
                                     attachment.record.content_digest));
  }
  if (cloud_permitted) {
    const std::uint64_t estimate = context_estimate(history, request.prompt);
    if (estimate > context_budget_tokens(context.context_limit_tokens)) {
      std::string input = request.session_id;
      input.push_back('\0');
      input.append(std::to_string(estimate));
      put_source_label(snapshot, label("context-budget:cloud-elevation",
                                       "context_budget_cloud_elevation", "native_turn_runtime",
                                       sha256_hex(input)));
    }
    if (const data::ChatMessageRecord* answer = cloud_research_answer(history)) {
      std::string input = answer->message_id;
      input.push_back('\0');
      input.append(answer->content_digest);
      put_source_label(snapshot, label("conversation:cloud-research-continuation",
                                       "cloud_research_continuation", "native_turn_runtime",
                                       sha256_hex(input)));
    }
  }
  return snapshot;
}

}  // namespace vask::turns::runtime
