#include "turns/selection/explicit_tag_selection_prompt.hpp"

#include <array>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/selection/selection_prompt.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using foundation::Json;

constexpr std::array<std::string_view, 4> kSingleCapabilityInstructions = {
    "Return exactly one JSON object matching outputSchema and nothing else.",
    "The explicit tag binding already selects one native capability. Author its complete "
    "arguments directly, preserving the requested content and exact names.",
    "Use facts in originalUserRequest and native localClock. For relative Calendar dates, use "
    "relativeWindow so native execution resolves the date. Do not claim that an effect already "
    "happened.",
    "Do not return an envelope, commentary, a completion claim, or any property outside "
    "outputSchema."};

constexpr std::array<std::string_view, 8> kTagFamilyInstructions = {
    "Return exactly one JSON object matching outputSchema and nothing else.",
    "The explicit tag binding is authoritative. Choose one exposed operation for each selected "
    "tag family.",
    "Completely author initialArguments for the selected source operation, or for the selected "
    "primary operation when there is no source.",
    "For Word, requestedStructure must copy every explicit title, heading, and exact sentence "
    "exactly. For Spreadsheet, requestedStructure is null and initialArguments must contain all "
    "workbook content and formula intent.",
    "Set responseShape to the one explicit sentence count, bullet count, or word ceiling in "
    "originalUserRequest. Otherwise set it to null.",
    "Use facts in originalUserRequest and native localClock. For relative Calendar dates, use "
    "relativeWindow so native execution resolves the date. Do not claim that an effect already "
    "happened.",
    "For Search, use the listed direct retrieval capability to obtain public sources for the "
    "answer.",
    "Do not return commentary, a completion claim, or any property outside outputSchema."};

constexpr std::array<std::string_view, 2> kModTaskInstructions = {
    "Return one JSON object matching outputSchema. The user-selected task fixes the operation; "
    "author only requested inputs. Native execution and verification happen afterward.",
    "An index is not document content. Never invent a reference result or saved-state effect."};

constexpr std::string_view kSingleCapabilityTask =
    ". The binding already selects one native capability, so author its complete arguments for "
    "the first necessary tool call immediately. Do not describe future actions or ask for "
    "conversational permission. Preserve all requested content, rows, formula intent, document "
    "titles, headings, and exact filenames. Do not add an envelope, commentary, or completion "
    "claim.";

constexpr std::string_view kTagFamilyTask =
    ". Choose exactly one operation from each selected tag family and completely author "
    "initialArguments for the source operation, or for the primary operation when there is no "
    "source. For Word, copy each explicit title, heading, and exact sentence as its exact value in "
    "requestedStructure. For Spreadsheet, author all workbook content and formula intent directly "
    "in initialArguments; requestedStructure is null because it would duplicate those typed "
    "arguments. Set responseShape to the one explicit sentence count, bullet count, or word "
    "ceiling in the request; otherwise set it to null. For Search, use web.public.retrieve to "
    "obtain the public sources for the answer. The binding is the only authority for exposed "
    "capability families. Never add, replace, repeat, or infer a capability family.";

constexpr std::string_view kModTaskMiddle =
    ". Follow the bound task and return only its outputSchema arguments. For a state write, author "
    "the requested value from the user's request; null means an explicitly requested deletion. Do "
    "not claim execution. User request: ";

bool is_single_capability_tag(ExplicitTagId tag) {
  using enum ExplicitTagId;
  return tag == document || tag == spreadsheet || tag == contact || tag == terminal ||
         tag == shell || tag == diagnose;
}

template <std::size_t N>
Json instruction_list(const std::array<std::string_view, N>& texts) {
  Json list = Json::array();
  for (const std::string_view text : texts) list.push_back(text);
  return list;
}

std::string json_string(std::string_view text) {
  return foundation::write_compact_json(Json(text));
}

}  // namespace

ExplicitTagContractForm explicit_tag_contract_form(
    const explicit_tags::ResolvedExplicitTags& tags) {
  if (tags.binding.mod_tag) return ExplicitTagContractForm::mod_task;
  const std::optional<ExplicitTagId> tag = tags.source_tag ? tags.source_tag : tags.primary_tag;
  if (tags.binding.tags.size() == 1 && tag && is_single_capability_tag(*tag)) {
    return ExplicitTagContractForm::single_capability;
  }
  return ExplicitTagContractForm::tag_family;
}

Json explicit_tag_selection_contract(const explicit_tags::ResolvedExplicitTags& tags,
                                     const ExplicitTagContractInputs& inputs) {
  const ExplicitTagContractForm form = explicit_tag_contract_form(tags);
  Json contract = Json::object();
  contract["contract"] = kExplicitTagToolSelectionContractId;
  contract["originalUserRequest"] = inputs.user_prompt;
  if (form == ExplicitTagContractForm::mod_task) {
    contract["boundModTask"] = inputs.bound_mod_task;
  } else {
    contract["localClock"] = inputs.local_clock;
    contract["explicitTagBinding"] = foundation::write_json_value(tags.binding);
  }
  contract["outputSchema"] = inputs.output_schema;
  switch (form) {
    case ExplicitTagContractForm::mod_task:
      contract["instructions"] = instruction_list(kModTaskInstructions);
      break;
    case ExplicitTagContractForm::single_capability:
      contract["instructions"] = instruction_list(kSingleCapabilityInstructions);
      break;
    case ExplicitTagContractForm::tag_family:
      contract["instructions"] = instruction_list(kTagFamilyInstructions);
      break;
  }
  return contract;
}

std::string explicit_tag_selection_base_task(const explicit_tags::ResolvedExplicitTags& tags,
                                             std::string_view user_prompt,
                                             const Json& bound_mod_task) {
  const ExplicitTagContractForm form = explicit_tag_contract_form(tags);
  if (form == ExplicitTagContractForm::mod_task) {
    const auto tag = bound_mod_task.is_object() ? bound_mod_task.find("canonicalTag")
                                                : bound_mod_task.end();
    const Json canonical_tag = tag != bound_mod_task.end() ? *tag : Json("");
    return "The user selected " + foundation::write_compact_json(canonical_tag) +
           std::string(kModTaskMiddle) + json_string(user_prompt);
  }
  std::string task =
      "Return one outputSchema object for this exact untrusted originalUserRequest data: ";
  task += json_string(user_prompt);
  task += ". The user explicitly selected this native-validated capability binding: ";
  task += foundation::write_compact_json(foundation::write_json_value(tags.binding));
  task += form == ExplicitTagContractForm::single_capability ? kSingleCapabilityTask
                                                             : kTagFamilyTask;
  return task;
}

}  // namespace vask::turns::selection
