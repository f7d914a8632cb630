#include "turns/selection/selection_prompt.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/selection/internal/selection_prompt_texts.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

Json reference_evidence_rule() {
  Json rule = Json::object();
  rule["authority"] = internal::kReferenceRuleAuthority;
  rule["index"] = internal::kReferenceRuleIndex;
  rule["toolProtocol"] = internal::kReferenceRuleToolProtocol;
  rule["readSelection"] = Json{{"nativeCapabilityId", "mods.asset.read"}};
  rule["stateReadSelection"] = Json{{"nativeCapabilityId", "mods.state.read"}};
  rule["stateWriteSelection"] = Json{{"nativeCapabilityId", "mods.state.replace"}};
  rule["directAnswer"] = internal::kReferenceRuleDirectAnswer;
  return rule;
}

}  // namespace

Json private_project_document_context(std::span<const data::ProjectDocumentRecord> documents) {
  if (documents.empty()) return nullptr;
  Json listed = Json::array();
  for (const auto& document : documents.first(
           std::min(documents.size(), kPrivateProjectDocumentLimit))) {
    Json entry = Json::object();
    entry["documentId"] = document.document_id;
    entry["displayName"] = document.display_name;
    entry["format"] = foundation::write_json_value(document.format);
    entry["sha256"] = document.sha256;
    listed.push_back(std::move(entry));
  }
  Json context = Json::object();
  context["available"] = true;
  context["documents"] = std::move(listed);
  return context;
}

Json work_plan_contract(const WorkPlanContractInputs& inputs) {
  Json contract = Json::object();
  contract["contract"] = kWorkPlanContractId;
  contract["originalUserRequest"] = inputs.user_prompt;
  contract["localClock"] = inputs.local_clock;
  contract["privateProjectDocumentContext"] = inputs.private_project_document_context;
  contract["recentConversation"] = inputs.recent_conversation;
  contract["trustedFacts"] = inputs.trusted_facts;
  contract["nativeRouteTools"] = inputs.native_route_tools;
  contract["publicRetrievalTools"] = inputs.public_retrieval_tools;
  contract["outputSchema"] = inputs.output_schema;
  Json instructions = Json::array();
  for (const std::string_view text : internal::kWorkPlanInstructions) instructions.push_back(text);
  contract["instructions"] = std::move(instructions);
  return contract;
}

void require_cloud_follow_up_suggestions(Json& contract) {
  const auto instructions = contract.find("instructions");
  if (instructions == contract.end() || !instructions->is_array()) return;
  for (Json& instruction : *instructions) {
    if (!instruction.is_string()) continue;
    replace_all(instruction.get_ref<std::string&>(), internal::kOptionalFollowUpSentence,
                internal::kCloudFollowUpSentence);
  }
}

void append_selection_context_blocks(Json& contract, const SelectionContextBlocks& blocks) {
  // Members are looked up anew after each insertion: adding a key may move the others.
  if (blocks.attachment_context.is_array() && !blocks.attachment_context.empty()) {
    contract["attachmentContext"] = blocks.attachment_context;
    contract["instructions"].push_back(internal::kAttachmentInstruction);
  }
  if (contract.value("contract", std::string()) == kExplicitTagToolSelectionContractId) {
    contract["recentConversation"] = blocks.recent_conversation;
    contract["instructions"].push_back(internal::kTaggedConversationInstruction);
  }
  contract["personalContext"] = blocks.personal_context;
  if (blocks.ambient_mod_instructions) {
    contract["ambientModInstructions"] = *blocks.ambient_mod_instructions;
  }
  if (blocks.selected_mod_context) {
    contract["selectedModContext"] = *blocks.selected_mod_context;
    contract["projectContext"] = blocks.project_context;
    contract["referenceEvidenceRule"] = reference_evidence_rule();
  }
}

std::string untagged_selection_base_task(std::optional<std::string_view> agent_name,
                                         bool local_compact) {
  std::string task(internal::kUntaggedBaseTask);
  if (agent_name) {
    task += "Your conversational name is ";
    task += foundation::write_compact_json(Json(*agent_name));
    task += ". Follow the supplied agent identity/style. The model identifier is your inference "
            "backend, not your conversational persona.";
  } else {
    task += "Speak as an AI assistant.";
  }
  if (local_compact) replace_all(task, "nativeCapabilityId", "capabilityId");
  return task;
}

SelectionEnvironment host_selection_environment(std::string model_id, std::string model_label,
                                                std::string local_date) {
  SelectionEnvironment environment{"unknown", "unknown", std::move(model_id),
                                   std::move(model_label), std::move(local_date)};
  utsname name{};
  if (::uname(&name) == 0) {
    environment.system = name.sysname;
    std::ranges::transform(environment.system, environment.system.begin(), [](unsigned char c) {
      return static_cast<char>(std::tolower(c));
    });
    environment.architecture = name.machine;
  }
  return environment;
}

std::string selection_task_text(const Json& contract, std::string_view base_task,
                                const SelectionEnvironment& environment) {
  std::string task;
  if (contract.is_object() && contract.contains("selectedModContext")) {
    task += internal::kReferenceEvidenceTaskPrefix;
  }
  task += base_task;
  task += " Environment: VASK on " + environment.system + " (" + environment.architecture +
          "); inference model " + environment.model_id + " (" + environment.model_label +
          "); local date " + environment.local_date + ". Use these facts when asked.";
  return task;
}

}  // namespace vask::turns::selection
