#include "turns/selection/model_turn_start.hpp"

#include <algorithm>
#include <array>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/cloud_answer_schema.hpp"
#include "turns/selection/internal/selection_readers.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::array<std::string_view, 10> kBuiltInNativeEffectIds = {
    "apple.mail.read",           "mods.asset.read",      "mods.state.read",
    "apple.mail.draft",          "mods.state.replace",   "apple.shortcuts.run",
    "apple.calendar.read",       "apple.shortcuts.list", "apple.system.get_clipboard",
    "apple.system.set_clipboard"};

bool is_native_effect_id(std::string_view id, const DeclaredCapabilitySet& declared) {
  return std::find(kBuiltInNativeEffectIds.begin(), kBuiltInNativeEffectIds.end(), id) !=
             kBuiltInNativeEffectIds.end() ||
         declared.contains(id);
}

// Tab, line feed and carriage return are the only control characters an answer may hold.
bool has_disallowed_control(std::string_view text) {
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    const char32_t c = unit.scalar;
    if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || (c >= 0x7F && c <= 0x9F)) {
      return true;
    }
  }
  return false;
}


bool only_answer_members(const Json& value) {
  for (const auto& [key, member] : value.items()) {
    if (key != "finalResponse" && key != "followUpSuggestions") return false;
  }
  return true;
}

NativeCapabilitySelection read_selection(const std::optional<Json>& value, std::string_view request,
                                         const DeclaredCapabilitySet& declared) {
  if (!value) return parse_response_plan(nullptr);
  if (auto plan = parse_model_work_plan_with_declared_capabilities(*value, request, declared)) {
    return std::move(*plan);
  }
  if (value->is_object() &&
      (value->contains("evidencePlan") || value->contains("deliverablePlan") ||
       value->contains("nativeCapabilityId"))) {
    return NativeCapabilitySelection{};  // a plan that did not read: unrecognised
  }
  return parse_response_plan(&*value);
}

}  // namespace

bool is_acceptable_final_response(std::string_view text) {
  return foundation::count_scalar_values(text) <= kFinalResponseMaxScalars &&
         !foundation::trim_white_space(text).empty() && !has_disallowed_control(text);
}

ModelTurnStart parse_model_turn_start_with_declared_capabilities(
    std::string_view answer, std::string_view request, const DeclaredCapabilitySet& declared) {
  const std::optional<Json> value = answers::parsed_model_json_value(answer);
  ModelTurnStart start{read_selection(value, request, declared), std::nullopt, std::nullopt};
  if (!value || !value->is_object()) return start;

  if (const auto found = value->find("finalResponse");
      found != value->end() && found->is_string() &&
      is_acceptable_final_response(found->get_ref<const std::string&>())) {
    start.final_response = found->get<std::string>();
    if (only_answer_members(*value))
      start.selection.output_kind = SelectionOutputKind::conversation;
  }

  std::vector<std::string> selected;
  if (start.selection.public_retrieval_capability_id) {
    selected.push_back(*start.selection.public_retrieval_capability_id);
  }
  selected.insert(selected.end(), start.selection.native_capability_ids.begin(),
                  start.selection.native_capability_ids.end());
  const auto proposal = value->find("initialProposal");
  if (proposal != value->end() && proposal->is_object() && selected.size() == 1) {
    const auto capability = proposal->find("capabilityId");
    const auto arguments = proposal->find("arguments");
    if (capability != proposal->end() && capability->is_string() && *capability == selected[0] &&
        arguments != proposal->end()) {
      start.initial_proposal_arguments = *arguments;
    }
  }
  return start;
}

std::optional<RouteCheckError> validate_native_public_route_with_declared_capabilities(
    const ModelTurnStart& start, const DeclaredCapabilitySet& declared) {
  const NativeCapabilitySelection& s = start.selection;
  using Authority = EvidenceAuthorityKind;
  const RouteCheckError authority_error{
      "turn_capability_selection_evidence_authority_mismatch",
      "evidence authority conflicts with public retrieval or candidate count"};

  if (!s.requires_public_retrieval) {
    if (s.public_retrieval_mode != PublicRetrievalMode::none || s.public_retrieval_capability_id) {
      return RouteCheckError{"turn_capability_selection_public_mode_mismatch",
                             "a nonretrieval selection carried a public capability or retrieval "
                             "mode"};
    }
    if (s.evidence_authority == Authority::public_bounded ||
        s.evidence_authority == Authority::public_research || s.requested_candidate_count) {
      return authority_error;
    }
  } else {
    const bool single = s.public_retrieval_mode == PublicRetrievalMode::single_query;
    const std::string_view expected =
        single ? kPublicRetrieveCapability : kPublicResearchCapability;
    const bool consistent = s.public_retrieval_capability_id
                                ? s.public_retrieval_mode != PublicRetrievalMode::none &&
                                      *s.public_retrieval_capability_id == expected
                                : s.public_retrieval_mode == PublicRetrievalMode::none;
    if (!consistent) {
      return RouteCheckError{"turn_capability_selection_public_capability_mismatch",
                             "the selected public capability does not match the typed retrieval "
                             "mode"};
    }
    const bool counted = s.requested_candidate_count && *s.requested_candidate_count >= 1 &&
                         *s.requested_candidate_count <= 20;
    const bool bounded = s.evidence_authority == Authority::public_bounded && single && counted;
    const bool research = s.evidence_authority == Authority::public_research &&
                          s.public_retrieval_mode == PublicRetrievalMode::multi_source_research &&
                          !s.requested_candidate_count;
    if (!bounded && !research) return authority_error;
  }

  const auto documents =
      std::count_if(s.native_capability_ids.begin(), s.native_capability_ids.end(),
                    [](const std::string& id) { return is_document_capability_id(id); });
  if (s.evidence_authority == Authority::private_project && documents != 1) {
    return RouteCheckError{"turn_capability_selection_private_project_mismatch",
                           "private project evidence requires exactly one registered document "
                           "capability"};
  }
  if (s.evidence_authority != Authority::private_project && documents != 0) {
    return RouteCheckError{"turn_capability_selection_private_project_mismatch",
                           "a document capability requires private project evidence authority"};
  }

  // The public capability was judged above; the output kind judges the native ones.
  const std::vector<std::string>& selected = s.native_capability_ids;
  const auto count_matching = [&](auto predicate) {
    return std::count_if(selected.begin(), selected.end(), predicate);
  };
  switch (s.output_kind) {
    case SelectionOutputKind::conversation:
    case SelectionOutputKind::markdown_table:
      if (count_matching([](const std::string& id) { return !is_document_capability_id(id); }) !=
          0) {
        return RouteCheckError{"turn_capability_selection_response_capability_mismatch",
                               "conversation and Markdown output may carry only a private "
                               "document capability"};
      }
      return std::nullopt;
    case SelectionOutputKind::office_document:
      if (count_matching([](const std::string& id) { return is_office_capability_id(id); }) != 1) {
        return RouteCheckError{"turn_capability_selection_office_capability_mismatch",
                               "an Office route requires exactly one matching Office capability"};
      }
      return std::nullopt;
    case SelectionOutputKind::native_action:
      if (count_matching(
              [&](const std::string& id) { return is_native_effect_id(id, declared); }) != 1) {
        return RouteCheckError{"turn_capability_selection_native_capability_mismatch",
                               "a native-effect route requires exactly one matching native "
                               "capability"};
      }
      return std::nullopt;
    case SelectionOutputKind::scheduled_workflow:
      return RouteCheckError{
          "turn_capability_selection_output_kind_invalid",
          "the capability selector returned an unsupported workflow output kind"};
    case SelectionOutputKind::multi_source_research:
    case SelectionOutputKind::qualified_selection:
      return RouteCheckError{"turn_capability_selection_legacy_output_kind",
                             "TurnPlan v6 represents public retrieval as evidence authority, not "
                             "output kind"};
    case SelectionOutputKind::unrecognised:
      break;
  }
  return RouteCheckError{"turn_capability_selection_output_kind_invalid",
                         "the capability selector returned no recognized output kind"};
}

}  // namespace vask::turns::selection
