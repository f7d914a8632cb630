#include <algorithm>
#include <array>
#include <limits>
#include <variant>

#include "foundation/unicode_text.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/internal/selection_readers.hpp"
#include "turns/selection/requested_structure.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

// Accepted in the compact form without being declared.
constexpr std::array<std::string_view, 11> kCompactCapabilityIds = {
    "apple.mail.read",           "mods.asset.read",
    "mods.state.read",           "apple.mail.draft",
    "mods.state.replace",        "web.public.retrieve",
    "apple.shortcuts.run",       "apple.calendar.read",
    "apple.shortcuts.list",      "apple.system.get_clipboard",
    "apple.system.set_clipboard"};

// Accepted into a plan's capabilities without being declared.
constexpr std::array<std::string_view, 35> kPlanCapabilityIds = {
    "apple.mail.read",
    "apple.mail.send",
    "apple.mail.draft",
    "apple.mail.delete",
    "apple.notes.read",
    "apple.notes.create",
    "apple.notes.update",
    "apple.notes.delete",
    "apple.reminders.read",
    "apple.reminders.create",
    "apple.reminders.complete",
    "apple.reminders.delete",
    "apple.contacts.read",
    "apple.contacts.lookup",
    "apple.contacts.create",
    "apple.photos.read",
    "apple.photos.create_album",
    "apple.music.read",
    "apple.music.play",
    "apple.music.pause",
    "apple.notification.deliver",
    "apple.calendar.read",
    "apple.calendar.create",
    "apple.shortcuts.run",
    "apple.shortcuts.list",
    "apple.system.get_clipboard",
    "apple.system.set_clipboard",
    "deliverables.export_executive_docx",
    "deliverables.export_financial_xlsx",
    "document.project.query",
    "document.project.compare_contract_clauses",
    "document.project.generate_vendor_comparison_matrix",
    "mods.asset.read",
    "mods.state.read",
    "mods.state.replace"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<EvidenceAuthorityKind> evidence_authority(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (text == "current_request") return EvidenceAuthorityKind::current_request;
  if (text == "trusted_turn_state") return EvidenceAuthorityKind::trusted_turn_state;
  if (text == "private_project") return EvidenceAuthorityKind::private_project;
  if (text == "public_bounded") return EvidenceAuthorityKind::public_bounded;
  if (text == "public_research") return EvidenceAuthorityKind::public_research;
  return std::nullopt;
}

std::optional<SelectionOutputKind> deliverable_kind(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (text == "conversation") return SelectionOutputKind::conversation;
  if (text == "markdown_table") return SelectionOutputKind::markdown_table;
  if (text == "office_document") return SelectionOutputKind::office_document;
  if (text == "native_action") return SelectionOutputKind::native_action;
  if (text == "scheduled_workflow") return SelectionOutputKind::scheduled_workflow;
  return std::nullopt;
}

bool passes_column_test(const std::string& column) {
  return foundation::trim_white_space(column) == column &&
         foundation::count_scalar_values(column) <= 40 && column.find('|') == std::string::npos &&
         !foundation::has_control_character(column);
}

// The plan's candidate count: `refused` when the plan cannot be read, else the count kept (if
// any).
struct CandidateCount {
  bool refused = false;
  std::optional<std::uint16_t> count;
};

CandidateCount candidate_count(const Json& value, EvidenceAuthorityKind authority) {
  const bool non_negative_integer =
      value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (!non_negative_integer) return {false, std::nullopt};
  const std::uint64_t count = value.get<std::uint64_t>();
  if (authority == EvidenceAuthorityKind::public_bounded) {
    if (count >= 1 && count <= 20) return {false, static_cast<std::uint16_t>(count)};
    return {false, std::nullopt};
  }
  // A count makes no sense without public retrieval; a value no count could be is ignored.
  if (count == 0 || count > std::numeric_limits<std::uint16_t>::max()) return {false, std::nullopt};
  return {true, std::nullopt};
}

std::optional<NativeCapabilitySelection> read_plan(const Json& plan, std::string_view request,
                                                   const DeclaredCapabilitySet& declared) {
  if (!plan.is_object()) return std::nullopt;
  NativeCapabilitySelection selection;

  const answers::ParsedResponseShape shape =
      answers::parse_response_shape(json_member(plan, "responseShape"));
  if (std::holds_alternative<answers::InvalidResponseShape>(shape)) return std::nullopt;
  if (const auto* read = std::get_if<answers::ResponseShapeV1>(&shape)) {
    selection.response_shape = *read;
  }

  const Json* evidence_member = json_member(plan, "evidencePlan");
  const Json* deliverable_member = json_member(plan, "deliverablePlan");
  const Json& evidence = evidence_member ? *evidence_member : plan;
  const Json& deliverable = deliverable_member ? *deliverable_member : plan;

  const auto authority = evidence_authority(json_member(evidence, "evidenceAuthority"));
  if (!authority) return std::nullopt;
  const auto kind = deliverable_kind(json_member(deliverable, "deliverableKind"));
  if (!kind) return std::nullopt;

  const Json* private_documents = json_member(evidence, "privateDocumentCapabilityIds");
  const Json empty = Json::array();
  const Json& documents =
      private_documents && private_documents->is_array() ? *private_documents : empty;
  const Json* native_ids = json_member(deliverable, "nativeCapabilityIds");
  if (native_ids == nullptr || !native_ids->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const Json* list : {native_ids, &documents}) {
    for (const Json& id : *list) {
      if (!id.is_string()) return std::nullopt;
      const std::string& text = id.get_ref<const std::string&>();
      if (listed(kPlanCapabilityIds, text) || declared.contains(text)) ids.push_back(text);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  selection.native_capability_ids = std::move(ids);

  const Json* count = json_member(evidence, "requestedCandidateCount");
  if (count == nullptr) return std::nullopt;
  const CandidateCount counted = candidate_count(*count, *authority);
  if (counted.refused) return std::nullopt;
  selection.requested_candidate_count = counted.count;

  const Json* filename = json_member(deliverable, "requestedFilename");
  if (filename == nullptr) return std::nullopt;
  if (filename->is_string()) {
    selection.requested_filename = filename->get<std::string>();
  } else if (!filename->is_null()) {
    return std::nullopt;
  }

  if (*kind == SelectionOutputKind::office_document) {
    auto parsed = parse_requested_office_structure(deliverable, request);
    if (!parsed) return std::nullopt;
    std::optional<Json> arguments;
    const Json* proposal = json_member(plan, "initialProposal");
    if (const Json* args = proposal ? json_member(*proposal, "arguments") : nullptr)
      arguments = *args;
    const bool docx_selected =
        std::binary_search(selection.native_capability_ids.begin(),
                           selection.native_capability_ids.end(), kExecutiveDocxCapability);
    normalize_adjacent_document_title(*parsed, arguments, request, docx_selected);
    selection.requested_structure = std::move(parsed->structure);
    selection.request_fact_bindings = std::move(parsed->bindings);
    selection.deliverable_reductions = std::move(parsed->reductions);
  } else if (const Json* structure = json_member(deliverable, "requestedStructure");
             structure != nullptr && !structure->is_null()) {
    return std::nullopt;
  }

  if (*authority == EvidenceAuthorityKind::public_bounded) {
    selection.public_retrieval_capability_id = kPublicRetrieveCapability;
    selection.public_retrieval_mode = PublicRetrievalMode::single_query;
    selection.requires_public_retrieval = true;
  } else if (*authority == EvidenceAuthorityKind::public_research) {
    selection.public_retrieval_capability_id = kPublicResearchCapability;
    selection.public_retrieval_mode = PublicRetrievalMode::multi_source_research;
    selection.requires_public_retrieval = true;
  }

  const Json* columns = json_member(deliverable, "tableColumns");
  if (columns == nullptr) {
    if (*kind == SelectionOutputKind::markdown_table) return std::nullopt;
  } else {
    if (!columns->is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const Json& column : *columns) {
      if (!column.is_string()) return std::nullopt;
      names.push_back(column.get<std::string>());
    }
    if (*kind == SelectionOutputKind::markdown_table) {
      if (names.empty() || names.size() > 8) return std::nullopt;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!passes_column_test(names[i])) return std::nullopt;
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
            names.begin() + static_cast<std::ptrdiff_t>(i)) {
          return std::nullopt;
        }
      }
      selection.table_columns = std::move(names);
    } else if (!names.empty()) {
      return std::nullopt;
    }
  }

  selection.evidence_authority = *authority;
  selection.output_kind = *kind;
  if (*authority == EvidenceAuthorityKind::trusted_turn_state) {
    selection.context_use = ContextUse::prior_answer_only;
    selection.prior_answer_reference.kind = PriorAnswerReference::Kind::general;
  }
  return selection;
}

// The full plan that a compact answer stands for.
Json expanded_compact_plan(const std::string& id, const Json* response_shape) {
  const bool retrieve = id == kPublicRetrieveCapability;
  Json evidence =
      Json::object({{"evidenceAuthority", retrieve ? "public_bounded" : "current_request"},
                    {"requestedCandidateCount", retrieve ? Json(1) : Json(nullptr)},
                    {"privateDocumentCapabilityIds", Json::array()}});
  Json deliverable =
      Json::object({{"deliverableKind", retrieve ? "conversation" : "native_action"},
                    {"nativeCapabilityIds", retrieve ? Json::array() : Json::array({id})},
                    {"requestedFilename", nullptr}});
  return Json::object({{"evidencePlan", std::move(evidence)},
                       {"deliverablePlan", std::move(deliverable)},
                       {"responseShape", response_shape ? *response_shape : Json(nullptr)},
                       {"finalResponse", nullptr},
                       {"initialProposal", nullptr}});
}

}  // namespace

std::optional<NativeCapabilitySelection> parse_model_work_plan_with_declared_capabilities(
    const Json& answer, std::string_view request, const DeclaredCapabilitySet& declared) {
  const Json* compact_id = json_member(answer, "nativeCapabilityId");
  if (compact_id == nullptr) return read_plan(answer, request, declared);
  for (const auto& [key, value] : answer.items()) {
    if (key != "responseShape" && key != "nativeCapabilityId") return std::nullopt;
  }
  if (!compact_id->is_string()) return std::nullopt;
  const std::string& id = compact_id->get_ref<const std::string&>();
  if (!listed(kCompactCapabilityIds, id) && !declared.contains(id)) return std::nullopt;
  return read_plan(expanded_compact_plan(id, json_member(answer, "responseShape")), request,
                   declared);
}

}  // namespace vask::turns::selection
