#include "routing/turn_snapshot.hpp"

#include <cstddef>
#include <set>

#include "foundation/digest.hpp"
#include "routing/internal/value_rules.hpp"

namespace vask::routing {
namespace {

constexpr std::size_t kPromptBytes = 16384;
constexpr std::size_t kContextEntries = 8;
constexpr std::size_t kContextBytes = 8192;
constexpr std::size_t kConversationMessages = 16;
constexpr std::size_t kConversationBytes = 8192;
constexpr std::size_t kAttachments = 16;

std::unexpected<foundation::Error> invalid(std::string message) {
  return foundation::fail(std::string(kTurnSnapshotInvalid), std::move(message));
}

}  // namespace

foundation::Status require_machine_value(std::string_view field_name, std::string_view value) {
  if (is_snapshot_machine_value(value)) return {};
  return invalid("turn snapshot has invalid " + std::string(field_name));
}

foundation::Status validate_turn_snapshot(const TurnSnapshot& snapshot) {
  if (snapshot.schema_version != 1) return invalid("turn snapshot schema version is unsupported");
  if (auto ok = require_machine_value("turn id", snapshot.turn_id); !ok) return ok;
  if (auto ok = require_machine_value("session id", snapshot.session_id); !ok) return ok;
  if (auto ok = require_machine_value("capability manifest version",
                                      snapshot.capability_manifest_version);
      !ok) {
    return ok;
  }
  if (is_blank(snapshot.user_prompt) || snapshot.user_prompt.size() > kPromptBytes) {
    return invalid("turn snapshot user prompt is empty or exceeds the routing limit");
  }

  std::size_t context_bytes = 0;
  for (const std::string& entry : snapshot.recent_context) context_bytes += entry.size();
  if (snapshot.recent_context.size() > kContextEntries || context_bytes > kContextBytes) {
    return invalid("routing context exceeds its segment or byte limit");
  }

  std::size_t conversation_bytes = 0;
  bool message_out_of_bounds = false;
  for (const RoutingConversationMessage& message : snapshot.recent_conversation) {
    conversation_bytes += message.content.size();
    if (is_blank(message.content) || message.content.size() > kConversationBytes) {
      message_out_of_bounds = true;
    }
  }
  if (snapshot.recent_conversation.size() > kConversationMessages || message_out_of_bounds ||
      conversation_bytes > kConversationBytes) {
    return invalid("recent conversation exceeds the routing bounds");
  }

  if (snapshot.attachments.size() > kAttachments) {
    return invalid("turn snapshot contains too many attachments");
  }
  std::set<std::string, std::less<>> attachment_ids;
  for (const AttachmentMetadata& attachment : snapshot.attachments) {
    if (auto ok = require_machine_value("attachment id", attachment.attachment_id); !ok) return ok;
    if (!attachment_ids.insert(attachment.attachment_id).second) {
      return invalid("turn snapshot contains duplicate attachment identifiers");
    }
    if (!is_lower_hex_digest(attachment.content_digest)) {
      return invalid("turn snapshot contains a non-SHA-256 digest");
    }
  }

  if (snapshot.source_labels.empty()) {
    return invalid("turn snapshot is missing the user-prompt label");
  }
  std::set<std::string, std::less<>> segment_ids;
  const SourceLabel* prompt_label = nullptr;
  for (const SourceLabel& label : snapshot.source_labels) {
    if (auto ok = require_machine_value("source segment id", label.segment_id); !ok) return ok;
    if (auto ok = require_machine_value("source type", label.source_type); !ok) return ok;
    if (auto ok = require_machine_value("source principal", label.principal); !ok) return ok;
    if (!segment_ids.insert(label.segment_id).second) {
      return invalid("turn snapshot contains duplicate source labels");
    }
    if (label.content_digest && !is_lower_hex_digest(*label.content_digest)) {
      return invalid("turn snapshot contains a non-SHA-256 digest");
    }
    if (label.segment_id == kUserPromptSegmentId) prompt_label = &label;
  }
  if (prompt_label == nullptr) return invalid("turn snapshot is missing the user-prompt label");
  if (!prompt_label->content_digest ||
      *prompt_label->content_digest != foundation::sha256_hex(snapshot.user_prompt)) {
    return invalid("the user-prompt label does not bind the prompt bytes");
  }
  if (snapshot.local_only && snapshot.cloud_permitted) {
    return invalid("local-only and cloud-permitted cannot both be true");
  }
  return {};
}

foundation::Result<std::string> turn_snapshot_digest(const TurnSnapshot& snapshot) {
  if (auto ok = validate_turn_snapshot(snapshot); !ok) return std::unexpected(ok.error());
  return foundation::sha256_hex(turn_snapshot_text(snapshot));
}

}  // namespace vask::routing
