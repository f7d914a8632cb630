// An agent as the agent store returns it and the turn runtime reads it: its texts, personality,
// model policy and mod access; a chat's binding to an agent, a chat started for an agent, a
// deletion, and the requests the agent commands read. Every key is written,
// an absent optional as null; readers accept the positional array form too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/chat_records.hpp"
#include "foundation/record.hpp"

namespace vask::data {

enum class AgentPersonalityTemplate { custom, everyday, researcher, builder, strategist, teacher };

constexpr auto enum_texts(AgentPersonalityTemplate) {
  using enum AgentPersonalityTemplate;
  return std::to_array<foundation::EnumText<AgentPersonalityTemplate>>(
      {{custom, "custom"},
       {everyday, "everyday"},
       {researcher, "researcher"},
       {builder, "builder"},
       {strategist, "strategist"},
       {teacher, "teacher"}});
}

enum class AgentTrait {
  friendly,
  concise,
  professional,
  curious,
  methodical,
  creative,
  skeptical,
  supportive
};

constexpr auto enum_texts(AgentTrait) {
  using enum AgentTrait;
  return std::to_array<foundation::EnumText<AgentTrait>>(
      {{friendly, "friendly"},
       {concise, "concise"},
       {professional, "professional"},
       {curious, "curious"},
       {methodical, "methodical"},
       {creative, "creative"},
       {skeptical, "skeptical"},
       {supportive, "supportive"}});
}

// Every key is optional when read; a key outside the six is refused.
struct AgentPersonality {
  AgentPersonalityTemplate template_id = AgentPersonalityTemplate::custom;
  std::string identity;
  std::string communication_style;
  std::vector<AgentTrait> traits;
  std::string values;
  std::string boundaries;

  friend bool operator==(const AgentPersonality&, const AgentPersonality&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AgentPersonality;
    return closed_record("AgentPersonality", defaulted(&T::template_id, "templateId"),
                         defaulted(&T::identity, "identity"),
                         defaulted(&T::communication_style, "communicationStyle"),
                         defaulted(&T::traits, "traits"), defaulted(&T::values, "values"),
                         defaulted(&T::boundaries, "boundaries"));
  }
};

// The agent's own limits; null means none of its own.
struct AgentModelPolicy {
  std::optional<std::uint32_t> context_limit_tokens;
  std::optional<std::uint32_t> max_output_tokens;

  friend bool operator==(const AgentModelPolicy&, const AgentModelPolicy&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AgentModelPolicy;
    return closed_record("AgentModelPolicy",
                         optional(&T::context_limit_tokens, "contextLimitTokens"),
                         optional(&T::max_output_tokens, "maxOutputTokens"));
  }
};

struct AgentRecord {
  std::optional<std::uint8_t> avatar_tone;  // 0 to 5
  std::uint16_t schema_version = 3;
  std::string agent_id;  // "agent_…"
  std::string name;
  std::string description;
  std::string instructions;
  AgentPersonality personality;
  ChatSessionRoutingMode routing_mode = ChatSessionRoutingMode::automatic;
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;
  AgentModelPolicy model_policy;
  bool use_all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;  // ascending; empty while use_all_enabled_mods
  bool favorited = false;
  std::optional<std::int64_t> archived_at_ms;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const AgentRecord&, const AgentRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AgentRecord;
    return open_record("AgentRecord", optional(&T::avatar_tone, "avatarTone"),
                       required(&T::schema_version, "schemaVersion"),
                       required(&T::agent_id, "agentId"), required(&T::name, "name"),
                       required(&T::description, "description"),
                       required(&T::instructions, "instructions"),
                       required(&T::personality, "personality"),
                       required(&T::routing_mode, "routingMode"),
                       optional(&T::provider_id, "providerId"),
                       optional(&T::model_id, "modelId"),
                       required(&T::model_policy, "modelPolicy"),
                       required(&T::use_all_enabled_mods, "useAllEnabledMods"),
                       required(&T::bound_mod_ids, "boundModIds"),
                       required(&T::favorited, "favorited"),
                       optional(&T::archived_at_ms, "archivedAtMs"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// Which mods the chat's active agent may use: without an agent, or for an agent without a bound
// list, every enabled mod.
struct AgentModAccess {
  bool use_all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;

  friend bool operator==(const AgentModAccess&, const AgentModAccess&) = default;
};

// The agent a chat is bound to; null when it has none (or its agent is archived).
struct ChatAgentBinding {
  std::uint16_t schema_version = 3;
  std::string session_id;
  std::optional<std::string> agent_id;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ChatAgentBinding&, const ChatAgentBinding&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatAgentBinding;
    return open_record("ChatAgentBinding", required(&T::schema_version, "schemaVersion"),
                       required(&T::session_id, "sessionId"), optional(&T::agent_id, "agentId"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// A chat created already bound to an agent.
struct AgentChatLaunch {
  std::uint16_t schema_version = 3;
  ChatSessionRecord session;
  ChatAgentBinding binding;

  friend bool operator==(const AgentChatLaunch&, const AgentChatLaunch&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AgentChatLaunch;
    return open_record("AgentChatLaunch", required(&T::schema_version, "schemaVersion"),
                       required(&T::session, "session"), required(&T::binding, "binding"));
  }
};

struct AgentRemovalRecord {
  std::uint16_t schema_version = 3;
  std::string agent_id;
  bool removed = true;
  std::int64_t removed_at_ms = 0;

  friend bool operator==(const AgentRemovalRecord&, const AgentRemovalRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AgentRemovalRecord;
    return open_record("AgentRemovalRecord", required(&T::schema_version, "schemaVersion"),
                       required(&T::agent_id, "agentId"), required(&T::removed, "removed"),
                       required(&T::removed_at_ms, "removedAtMs"));
  }
};

// The requests of the agent commands. Unknown keys are refused; null only where optional.
struct CreateAgentRequest {
  std::optional<std::uint8_t> avatar_tone;
  std::string operation_id;
  std::string name;
  std::string description;
  std::string instructions;
  AgentPersonality personality;
  ChatSessionModelSelection model_selection;
  AgentModelPolicy model_policy;
  bool use_all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;

  friend bool operator==(const CreateAgentRequest&, const CreateAgentRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateAgentRequest;
    return closed_record("CreateAgentRequest", optional(&T::avatar_tone, "avatarTone"),
                         required(&T::operation_id, "operationId"), required(&T::name, "name"),
                         defaulted(&T::description, "description"),
                         required(&T::instructions, "instructions"),
                         defaulted(&T::personality, "personality"),
                         required(&T::model_selection, "modelSelection"),
                         defaulted(&T::model_policy, "modelPolicy"),
                         defaulted(&T::use_all_enabled_mods, "useAllEnabledMods"),
                         defaulted(&T::bound_mod_ids, "boundModIds"));
  }
};

struct UpdateAgentRequest {
  std::optional<std::uint8_t> avatar_tone;
  std::string operation_id;
  std::string agent_id;
  std::string name;
  std::string description;
  std::string instructions;
  AgentPersonality personality;
  ChatSessionModelSelection model_selection;
  AgentModelPolicy model_policy;
  bool use_all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;
  bool favorited = false;

  friend bool operator==(const UpdateAgentRequest&, const UpdateAgentRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = UpdateAgentRequest;
    return closed_record("UpdateAgentRequest", optional(&T::avatar_tone, "avatarTone"),
                         required(&T::operation_id, "operationId"),
                         required(&T::agent_id, "agentId"), required(&T::name, "name"),
                         required(&T::description, "description"),
                         required(&T::instructions, "instructions"),
                         defaulted(&T::personality, "personality"),
                         required(&T::model_selection, "modelSelection"),
                         defaulted(&T::model_policy, "modelPolicy"),
                         defaulted(&T::use_all_enabled_mods, "useAllEnabledMods"),
                         defaulted(&T::bound_mod_ids, "boundModIds"),
                         required(&T::favorited, "favorited"));
  }
};

struct ArchiveAgentRequest {
  std::string operation_id;
  std::string agent_id;
  bool archived = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArchiveAgentRequest;
    return closed_record("ArchiveAgentRequest", required(&T::operation_id, "operationId"),
                         required(&T::agent_id, "agentId"), required(&T::archived, "archived"));
  }
};

struct DeleteAgentRequest {
  std::string operation_id;
  std::string agent_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteAgentRequest;
    return closed_record("DeleteAgentRequest", required(&T::operation_id, "operationId"),
                         required(&T::agent_id, "agentId"));
  }
};

// Without an agent the chat is bound to the built-in general assistant.
struct SetChatAgentRequest {
  std::string operation_id;
  std::string session_id;
  std::optional<std::string> agent_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetChatAgentRequest;
    return closed_record("SetChatAgentRequest", required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"), optional(&T::agent_id, "agentId"));
  }
};

struct StartAgentChatRequest {
  std::string operation_id;
  std::string agent_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StartAgentChatRequest;
    return closed_record("StartAgentChatRequest", required(&T::operation_id, "operationId"),
                         required(&T::agent_id, "agentId"));
  }
};

}  // namespace vask::data
