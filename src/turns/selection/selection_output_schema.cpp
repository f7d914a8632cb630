#include "turns/selection/selection_output_schema.hpp"

#include <string>
#include <string_view>

#include "turns/answers/response_shape.hpp"
#include "turns/selection/internal/work_plan_options.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

struct SelectableIdentifiers {
  std::vector<std::string> document;
  std::vector<std::string> office;
  std::vector<std::string> native_action;
  std::vector<std::string> compact;  // native-action ids, then one retrieve per occurrence
};

SelectableIdentifiers selectable_identifiers(const std::vector<Json>& capability_ids) {
  SelectableIdentifiers ids;
  std::size_t retrieve_count = 0;
  for (const Json& value : capability_ids) {
    if (!value.is_string()) continue;
    const std::string& id = value.get_ref<const std::string&>();
    if (is_document_capability_id(id)) {
      ids.document.push_back(id);
    } else if (is_office_capability_id(id)) {
      ids.office.push_back(id);
    } else if (id == kPublicRetrieveCapability) {
      ++retrieve_count;
    } else if (id != kPublicResearchCapability) {
      ids.native_action.push_back(id);
    }
  }
  ids.compact = ids.native_action;
  ids.compact.insert(ids.compact.end(), retrieve_count, kPublicRetrieveCapability);
  return ids;
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  for (const std::string& candidate : ids) {
    if (candidate == id) return true;
  }
  return false;
}

Json final_answer_text_schema() {
  return Json::object(
      {{"type", "string"}, {"minLength", 1}, {"maxLength", kFinalResponseMaxScalars}});
}

Json one_of(Json options) { return Json::object({{"oneOf", std::move(options)}}); }

Json native_capability_branch(const std::vector<std::string>& compact_ids) {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"nativeCapabilityId"})},
       {"properties", Json::object({{"nativeCapabilityId",
                                     Json::object({{"type", "string"}, {"enum", compact_ids}})},
                                    {"responseShape", answers::model_response_shape_schema()}})},
       {"description",
        "Execute one listed native operation, including reading or searching application data. "
        "Select only its capability ID now; the runtime asks for its arguments next."}});
}

Json final_answer_branch() {
  Json suggestions = Json::object(
      {{"type", "array"},
       {"maxItems", 3},
       {"items", Json::object({{"type", "string"}, {"minLength", 1}, {"maxLength", 160}})},
       {"description",
        "Write followUpSuggestions in the user's language as direct user prompts, such as "
        "'Explain that idea' or 'Compare alternatives', never the assistant's voice in any "
        "language. Explore subsequent topics; never defer the current request or ask permission "
        "to answer it. No internal identifiers, parameters, or code."}});
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"finalResponse"})},
       {"properties", Json::object({{"finalResponse", final_answer_text_schema()},
                                    {"followUpSuggestions", std::move(suggestions)}})},
       {"description",
        "A complete answer requiring no tool, unread native application data, external evidence, "
        "typed fact binding, or structured response contract. Never use this branch for a "
        "promise to perform a lookup later."}});
}

Json plan_branch(Json evidence_options, Json deliverable_options, Json final_response) {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"evidencePlan", "deliverablePlan", "responseShape",
                                 "finalResponse", "initialProposal"})},
       {"properties", Json::object({{"evidencePlan", one_of(std::move(evidence_options))},
                                    {"deliverablePlan", one_of(std::move(deliverable_options))},
                                    {"responseShape", answers::model_response_shape_schema()},
                                    {"finalResponse", std::move(final_response)},
                                    {"initialProposal", null_schema()}})}});
}

}  // namespace

bool is_document_capability_id(std::string_view id) { return id.starts_with("document."); }

bool is_office_capability_id(std::string_view id) {
  return id == kExecutiveDocxCapability || id == kFinancialXlsxCapability;
}

Json native_capability_selection_output_schema(std::vector<Json> capability_ids,
                                               std::vector<Json> trusted_fact_ids) {
  const SelectableIdentifiers ids = selectable_identifiers(capability_ids);

  Json local_evidence = Json::array({evidence_option(EvidenceAuthority::current_request, {})});
  Json external_evidence = Json::array({evidence_option(EvidenceAuthority::public_bounded, {})});
  if (!trusted_fact_ids.empty()) {
    local_evidence.push_back(evidence_option(EvidenceAuthority::trusted_turn_state, {}));
  }
  if (!ids.document.empty()) {
    external_evidence.push_back(evidence_option(EvidenceAuthority::private_project, ids.document));
  }
  // Every evidence option, in the order they were built.
  Json all_evidence = Json::array({local_evidence[0], external_evidence[0]});
  for (std::size_t i = 1; i < local_evidence.size(); ++i) all_evidence.push_back(local_evidence[i]);
  for (std::size_t i = 1; i < external_evidence.size(); ++i) {
    all_evidence.push_back(external_evidence[i]);
  }

  Json chat_deliverables = Json::array({conversation_option(), markdown_table_option()});
  Json action_deliverables = Json::array();
  if (contains(ids.office, kExecutiveDocxCapability)) action_deliverables.push_back(word_option());
  if (contains(ids.office, kFinancialXlsxCapability)) action_deliverables.push_back(excel_option());
  if (!ids.native_action.empty()) {
    action_deliverables.push_back(native_action_option(ids.native_action));
  }

  Json branches = Json::array();
  if (!ids.compact.empty()) branches.push_back(native_capability_branch(ids.compact));
  branches.push_back(final_answer_branch());
  branches.push_back(plan_branch(local_evidence, chat_deliverables, final_answer_text_schema()));
  branches.push_back(plan_branch(external_evidence, chat_deliverables, null_schema()));
  if (!action_deliverables.empty()) {
    branches.push_back(plan_branch(local_evidence, action_deliverables, null_schema()));
    branches.push_back(plan_branch(external_evidence, action_deliverables, null_schema()));
  }
  branches.push_back(plan_branch(std::move(all_evidence),
                                 Json::array({scheduled_workflow_option()}), null_schema()));
  return one_of(std::move(branches));
}

}  // namespace vask::turns::selection
