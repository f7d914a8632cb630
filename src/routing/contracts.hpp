// The records that bind one chat turn for routing: the turn snapshot (everything routing may see)
// with its parts, and the turn decision (what the turn is) with its goals, proposed capabilities
// and prompt spans. Their compact JSON forms are stored and digested, so key sets, key order and
// spellings are fixed. Reading checks shape and types only; validation lives in turn_snapshot.hpp
// and decision_validation.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::routing {

enum class RoutingConversationRole { user, assistant };

constexpr auto enum_texts(RoutingConversationRole) {
  using enum RoutingConversationRole;
  return std::to_array<foundation::EnumText<RoutingConversationRole>>(
      {{user, "user"}, {assistant, "assistant"}});
}

// One message of the bounded recent conversation.
struct RoutingConversationMessage {
  RoutingConversationRole role = RoutingConversationRole::user;
  std::string content;

  friend bool operator==(const RoutingConversationMessage&,
                         const RoutingConversationMessage&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RoutingConversationMessage;
    return open_record("RoutingConversationMessage", required(&T::role, "role"),
                       required(&T::content, "content"));
  }
};

struct AttachmentMetadata {
  std::string attachment_id;
  std::string media_type;
  std::uint64_t byte_length = 0;
  std::string content_digest;  // 64 lower-case hex digits when valid
  bool indexed_document = false;

  friend bool operator==(const AttachmentMetadata&, const AttachmentMetadata&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AttachmentMetadata;
    return open_record("AttachmentMetadata", required(&T::attachment_id, "attachmentId"),
                       required(&T::media_type, "mediaType"),
                       required(&T::byte_length, "byteLength"),
                       required(&T::content_digest, "contentDigest"),
                       required(&T::indexed_document, "indexedDocument"));
  }
};

// The provenance of one piece of context.
struct SourceLabel {
  std::string segment_id;
  std::string source_type;
  std::string principal;
  std::optional<std::string> content_digest;

  friend bool operator==(const SourceLabel&, const SourceLabel&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SourceLabel;
    return open_record("SourceLabel", required(&T::segment_id, "segmentId"),
                       required(&T::source_type, "sourceType"),
                       required(&T::principal, "principal"),
                       optional(&T::content_digest, "contentDigest"));
  }
};

struct WorkflowContinuationState {
  std::string workflow_id;
  std::string continuation_id;
  std::string state_digest;

  friend bool operator==(const WorkflowContinuationState&,
                         const WorkflowContinuationState&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowContinuationState;
    return open_record("WorkflowContinuationState", required(&T::workflow_id, "workflowId"),
                       required(&T::continuation_id, "continuationId"),
                       required(&T::state_digest, "stateDigest"));
  }
};

// A labelled piece of context handed to a model.
struct ContextSegment {
  std::string segment_id;
  std::string content;
  std::string content_digest;  // SHA-256 of content, as its producer fills it

  friend bool operator==(const ContextSegment&, const ContextSegment&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ContextSegment;
    return open_record("ContextSegment", required(&T::segment_id, "segmentId"),
                       required(&T::content, "content"),
                       required(&T::content_digest, "contentDigest"));
  }
};

// Everything routing may know about one chat turn.
struct TurnSnapshot {
  std::uint16_t schema_version = 1;
  std::string turn_id;
  std::string session_id;
  std::string user_prompt;  // byte for byte as submitted
  std::vector<std::string> recent_context;
  std::vector<RoutingConversationMessage> recent_conversation;
  std::vector<AttachmentMetadata> attachments;
  std::string capability_manifest_version;
  std::vector<std::string> configured_local_model_ids;
  std::vector<std::string> configured_cloud_model_ids;
  bool local_only = false;
  bool cloud_permitted = false;
  bool network_available = false;
  std::map<std::string, bool> provider_availability;
  std::map<std::string, bool> apple_permission_availability;
  std::optional<WorkflowContinuationState> workflow_continuation;
  std::vector<SourceLabel> source_labels;

  friend bool operator==(const TurnSnapshot&, const TurnSnapshot&) = default;

  // The members other than the two maps, which the snapshot's own reader and writer handle.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnSnapshot;
    return open_record("TurnSnapshot", required(&T::schema_version, "schemaVersion"),
                       required(&T::turn_id, "turnId"), required(&T::session_id, "sessionId"),
                       required(&T::user_prompt, "userPrompt"),
                       required(&T::recent_context, "recentContext"),
                       required(&T::recent_conversation, "recentConversation"),
                       required(&T::attachments, "attachments"),
                       required(&T::capability_manifest_version, "capabilityManifestVersion"),
                       required(&T::configured_local_model_ids, "configuredLocalModelIds"),
                       required(&T::configured_cloud_model_ids, "configuredCloudModelIds"),
                       required(&T::local_only, "localOnly"),
                       required(&T::cloud_permitted, "cloudPermitted"),
                       required(&T::network_available, "networkAvailable"),
                       optional(&T::workflow_continuation, "workflowContinuation"),
                       required(&T::source_labels, "sourceLabels"));
  }
};

// The snapshot as a JSON object: every key in declaration order, maps with ascending keys, an
// absent continuation as null.
foundation::Json turn_snapshot_json(const TurnSnapshot& snapshot);

// The compact JSON text of turn_snapshot_json.
std::string turn_snapshot_text(const TurnSnapshot& snapshot);

// Reads a snapshot from a JSON object: unknown keys ignored, every key required except
// `workflowContinuation` (and a label's `contentDigest`), which read as absent when missing or
// null. Errors: the record reader's (code json_record_invalid). Does not validate.
foundation::Result<TurnSnapshot> read_turn_snapshot(const foundation::Json& json);

enum class ReasoningRoute { local, cloud, deterministic, clarify };

constexpr auto enum_texts(ReasoningRoute) {
  using enum ReasoningRoute;
  return std::to_array<foundation::EnumText<ReasoningRoute>>(
      {{local, "local"}, {cloud, "cloud"}, {deterministic, "deterministic"}, {clarify, "clarify"}});
}

enum class TurnMode { conversation, tool, workflow, mixed, clarification };

constexpr auto enum_texts(TurnMode) {
  using enum TurnMode;
  return std::to_array<foundation::EnumText<TurnMode>>({{conversation, "conversation"},
                                                        {tool, "tool"},
                                                        {workflow, "workflow"},
                                                        {mixed, "mixed"},
                                                        {clarification, "clarification"}});
}

// A half-open byte range [start_utf8, end_utf8) of the user's prompt.
struct SourceSpan {
  std::uint64_t start_utf8 = 0;
  std::uint64_t end_utf8 = 0;

  friend bool operator==(const SourceSpan&, const SourceSpan&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SourceSpan;
    return open_record("SourceSpan", required(&T::start_utf8, "startUtf8"),
                       required(&T::end_utf8, "endUtf8"));
  }
};

struct NormalizedGoal {
  std::string goal_id;
  std::string summary;
  std::vector<SourceSpan> source_spans;

  friend bool operator==(const NormalizedGoal&, const NormalizedGoal&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NormalizedGoal;
    return open_record("NormalizedGoal", required(&T::goal_id, "goalId"),
                       required(&T::summary, "summary"),
                       required(&T::source_spans, "sourceSpans"));
  }
};

struct ProposedCapability {
  std::string capability_id;
  std::string goal_id;
  std::vector<SourceSpan> source_spans;

  friend bool operator==(const ProposedCapability&, const ProposedCapability&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProposedCapability;
    return open_record("ProposedCapability", required(&T::capability_id, "capabilityId"),
                       required(&T::goal_id, "goalId"),
                       required(&T::source_spans, "sourceSpans"));
  }
};

// What routing decided about one chat turn. Its bounds are enforced by validate_turn_decision,
// not by construction or reading.
struct TurnDecision {
  std::uint16_t schema_version = 1;
  std::string turn_id;
  ReasoningRoute reasoning_route = ReasoningRoute::local;
  TurnMode mode = TurnMode::conversation;
  std::vector<NormalizedGoal> normalized_goals;
  std::vector<ProposedCapability> proposed_capabilities;
  bool requires_fresh_information = false;
  bool requires_visible_browser = false;
  std::vector<SourceSpan> non_command_mentions;
  std::vector<std::string> ambiguities;
  std::vector<std::string> risk_signals;
  std::string router_model_id;
  std::string router_manifest_digest;

  friend bool operator==(const TurnDecision&, const TurnDecision&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnDecision;
    return open_record("TurnDecision", required(&T::schema_version, "schemaVersion"),
                       required(&T::turn_id, "turnId"),
                       required(&T::reasoning_route, "reasoningRoute"),
                       required(&T::mode, "mode"),
                       required(&T::normalized_goals, "normalizedGoals"),
                       required(&T::proposed_capabilities, "proposedCapabilities"),
                       required(&T::requires_fresh_information, "requiresFreshInformation"),
                       required(&T::requires_visible_browser, "requiresVisibleBrowser"),
                       required(&T::non_command_mentions, "nonCommandMentions"),
                       required(&T::ambiguities, "ambiguities"),
                       required(&T::risk_signals, "riskSignals"),
                       required(&T::router_model_id, "routerModelId"),
                       required(&T::router_manifest_digest, "routerManifestDigest"));
  }
};

// The compact JSON text of a decision: all thirteen keys in order. This is what its digest hashes.
std::string turn_decision_text(const TurnDecision& decision);

}  // namespace vask::routing
