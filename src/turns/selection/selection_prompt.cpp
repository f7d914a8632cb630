#include "turns/selection/selection_prompt.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/internal/selection_prompt_texts.hpp"
#include "turns/text_bounds.hpp"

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

Json output_format() {
  Json format = Json::object();
  format["answer"] = Json{{"capabilityId", nullptr},
                          {"finalResponse", "complete answer"},
                          {"followUpSuggestions", Json::array({"optional next question"})}};
  format["native"] = Json{{"capabilityId", "catalog ID"}};
  format["plan"] = internal::kOutputFormatPlan;
  format["optional"] = internal::kOutputFormatOptional;
  format["requestedStructure"] = internal::kOutputFormatRequestedStructure;
  return format;
}

Json local_compact_instructions() {
  const auto& work_plan = internal::kWorkPlanInstructions;
  const auto& own = internal::kLocalCompactOwnInstructions;
  std::string retrieval(work_plan[4]);
  replace_all(retrieval, "nativeCapabilityId", "capabilityId");
  return Json::array({own[0], work_plan[1], retrieval, work_plan[5], work_plan[3], own[1], own[2],
                      work_plan[2], own[3]});
}

// Examples end with "capabilityId": the selected capability, or null for a direct answer.
Json selection_examples() {
  Json examples = Json::array();
  for (const auto& text : internal::kSelectionExamples) {
    Json example = Json::object();
    if (!text.memory.empty()) {
      example["personalContext"] =
          Json{{"agent", {{"memories", Json::array({Json{{"content", text.memory}}})}}}};
    }
    example["request"] = text.request;
    Json output = Json::object();
    if (!text.final_response.empty()) output["finalResponse"] = text.final_response;
    output["capabilityId"] =
        text.capability_id.empty() ? Json(nullptr) : Json(text.capability_id);
    example["output"] = std::move(output);
    examples.push_back(std::move(example));
  }
  return examples;
}

constexpr std::size_t kCompactDescriptionChars = 120;

// The first line (without a carriage return before its line feed), cut to 120 scalars.
std::string compact_description(const Json* description) {
  if (description == nullptr || !description->is_string()) return {};
  std::string_view line = description->get_ref<const std::string&>();
  line = line.substr(0, line.find('\n'));
  if (line.size() != description->get_ref<const std::string&>().size() && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return truncate_chars(line, kCompactDescriptionChars);
}

Json compact_tool_entry(const Json& entry) {
  const Json* id = json_member(entry, "capabilityId");
  Json compact = Json::object();
  compact["capabilityId"] = id != nullptr ? *id : Json(nullptr);
  compact["description"] = compact_description(json_member(entry, "description"));
  return compact;
}

}  // namespace

void make_local_compact_contract(Json& contract) {
  contract["outputFormat"] = output_format();
  contract["instructions"] = local_compact_instructions();
  contract["selectionExamples"] = selection_examples();
  for (const char* key : {"nativeRouteTools", "publicRetrievalTools"}) {
    const auto tools = contract.find(key);
    if (tools == contract.end() || !tools->is_array()) continue;
    for (Json& entry : *tools) entry = compact_tool_entry(entry);
  }
}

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
  } else if (blocks.project_context.is_array() && !blocks.project_context.empty()) {
    // The selection answers a plain question itself, so a project chat's instructions and
    // scratchpad must reach it even without a mod.
    contract["projectContext"] = blocks.project_context;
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
