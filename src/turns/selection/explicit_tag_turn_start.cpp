#include "turns/selection/explicit_tag_turn_start.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "routing/turn_plan.hpp"
#include "turns/answers/cloud_answer_schema.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/mod_task_binding.hpp"
#include "turns/selection/requested_structure.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using foundation::Json;

bool is_single_capability_tag(ExplicitTagId tag) {
  using enum ExplicitTagId;
  return tag == document || tag == spreadsheet || tag == contact || tag == terminal ||
         tag == shell || tag == diagnose;
}

bool is_public_web(std::string_view id) {
  return id == kPublicRetrieveCapability || id == kPublicResearchCapability;
}

bool tag_lists(ExplicitTagId tag, std::string_view id) {
  const std::span<const std::string_view> ids = explicit_tags::tag_capability_ids(tag);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The identifier under `key`: a string as written; absent or null falls back to a
// single-capability tag's one capability; any other value gives none.
std::optional<std::string> capability_for_role(const Json& answer, std::string_view key,
                                               std::optional<ExplicitTagId> tag) {
  const Json* value = json_member(answer, key);
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  if (value != nullptr && !value->is_null()) return std::nullopt;
  if (!tag || !is_single_capability_tag(*tag)) return std::nullopt;
  return std::string(explicit_tags::tag_capability_ids(*tag).front());
}

// A present role must name one of its tag's capabilities.
bool role_is_bound(std::optional<ExplicitTagId> tag, const std::optional<std::string>& id) {
  return !tag || (id && tag_lists(*tag, *id));
}

bool is_mod_capability(std::string_view id) {
  return id == "mods.asset.read" || id == "mods.state.read" || id == "mods.state.replace";
}

// A mod's tag: the verified task's fixed capability with the answer as its arguments (a state
// replace takes only the answer's value), else a direct answer, else one allowed capability.
std::optional<ModelTurnStart> mod_tag_turn_start(const Json& answer,
                                                 const explicit_tags::ResolvedExplicitTags& tags) {
  if (tags.mod_task_capability_id && tags.mod_task_target) {
    const std::string& capability = *tags.mod_task_capability_id;
    if (capability != "mods.state.replace") return runtime_mods::turn_start(capability, answer);
    std::optional<Json> arguments = runtime_mods::fixed_arguments(tags);
    const Json* value = json_member(answer, "value");
    if (!arguments || value == nullptr) return std::nullopt;
    (*arguments)["value"] = *value;
    return runtime_mods::turn_start(capability, std::move(*arguments));
  }
  if (const Json* text = json_member(answer, "finalResponse"); text && text->is_string()) {
    if (!is_acceptable_final_response(text->get_ref<const std::string&>())) return std::nullopt;
    ModelTurnStart start;
    start.final_response = text->get<std::string>();
    return start;
  }
  const Json* capability = json_member(answer, "nativeCapabilityId");
  if (capability == nullptr || !capability->is_string() ||
      !tags.allowed_capability_ids.contains(capability->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  const std::string& id = capability->get_ref<const std::string&>();
  const Json* initial = json_member(answer, "initialArguments");
  Json arguments = initial != nullptr ? *initial : Json::object();
  if (is_mod_capability(id)) {
    if (!arguments.is_object() || !tags.mod_id) return std::nullopt;
    const Json* mod_id = json_member(arguments, "modId");
    if (mod_id != nullptr && (!mod_id->is_string() || *mod_id != *tags.mod_id)) {
      return std::nullopt;
    }
    arguments["modId"] = *tags.mod_id;
  }
  return runtime_mods::turn_start(id, std::move(arguments));
}

}  // namespace

std::optional<ModelTurnStart> parse_explicit_tag_turn_start(
    std::string_view answer, const explicit_tags::ResolvedExplicitTags& tags,
    std::string_view prompt) {
  const std::optional<Json> value = answers::parsed_model_json_value(answer);
  if (!value) return std::nullopt;
  if (tags.mod_id) return mod_tag_turn_start(*value, tags);

  ModelTurnStart start;
  NativeCapabilitySelection& selection = start.selection;
  const std::optional<ExplicitTagId> single =
      tags.binding.tags.size() == 1 ? std::optional(tags.binding.tags.front()) : std::nullopt;
  const bool bare_arguments = single && is_single_capability_tag(*single) &&
                              json_member(*value, "initialArguments") == nullptr;
  if (!bare_arguments) {
    const answers::ParsedResponseShape shape =
        answers::parse_response_shape(json_member(*value, "responseShape"));
    if (std::holds_alternative<answers::InvalidResponseShape>(shape)) return std::nullopt;
    if (const auto* read = std::get_if<answers::ResponseShapeV1>(&shape)) {
      selection.response_shape = *read;
    }
  }

  const std::optional<std::string> source =
      capability_for_role(*value, "sourceCapabilityId", tags.source_tag);
  const std::optional<std::string> primary =
      capability_for_role(*value, "primaryCapabilityId", tags.primary_tag);
  if (!role_is_bound(tags.source_tag, source) || !role_is_bound(tags.primary_tag, primary)) {
    return std::nullopt;
  }

  if (source && is_public_web(*source)) {
    selection.public_retrieval_capability_id = *source;
    selection.requires_public_retrieval = true;
    if (*source == kPublicRetrieveCapability) {
      selection.public_retrieval_mode = PublicRetrievalMode::single_query;
      selection.evidence_authority = EvidenceAuthorityKind::public_bounded;
      selection.requested_candidate_count = 5;
    } else {
      selection.public_retrieval_mode = PublicRetrievalMode::multi_source_research;
      selection.evidence_authority = EvidenceAuthorityKind::public_research;
    }
  }
  for (const auto* id : {&source, &primary}) {
    if (*id && !is_public_web(**id)) selection.native_capability_ids.push_back(**id);
  }
  std::ranges::sort(selection.native_capability_ids);
  const auto repeated = std::ranges::unique(selection.native_capability_ids);
  selection.native_capability_ids.erase(repeated.begin(), repeated.end());

  if (!primary) {
    selection.output_kind = selection.native_capability_ids.empty()
                                ? SelectionOutputKind::conversation
                                : SelectionOutputKind::native_action;
  } else {
    selection.output_kind = is_office_capability_id(*primary)
                                ? SelectionOutputKind::office_document
                                : SelectionOutputKind::native_action;
  }

  if (!bare_arguments) {
    if (primary == kExecutiveDocxCapability) {
      std::optional<ParsedRequestedStructure> parsed =
          parse_requested_office_structure(*value, prompt);
      if (!parsed) return std::nullopt;
      const Json* arguments = json_member(*value, "initialArguments");
      normalize_adjacent_document_title(
          *parsed, arguments ? std::optional<Json>(*arguments) : std::nullopt, prompt, true);
      selection.requested_structure = std::move(parsed->structure);
      selection.request_fact_bindings = std::move(parsed->bindings);
      selection.deliverable_reductions = std::move(parsed->reductions);
    } else {
      const Json* structure = json_member(*value, "requestedStructure");
      if (structure == nullptr || !structure->is_null()) return std::nullopt;
    }
  }

  if (auto filename = routing::exact_requested_office_filename(prompt); filename && *filename) {
    selection.requested_filename = **filename;
  }
  if (bare_arguments) {
    start.initial_proposal_arguments = *value;
  } else if (const Json* arguments = json_member(*value, "initialArguments")) {
    start.initial_proposal_arguments = *arguments;
  }
  return start;
}

std::optional<RouteCheckError> validate_explicit_tag_selection(
    const ModelTurnStart& start, const explicit_tags::ResolvedExplicitTags& tags) {
  const NativeCapabilitySelection& selection = start.selection;
  const auto& allowed = tags.allowed_capability_ids;
  const auto& public_id = selection.public_retrieval_capability_id;
  const auto& native_ids = selection.native_capability_ids;
  const bool escapes =
      std::ranges::any_of(native_ids, [&](const std::string& id) { return !allowed.contains(id); }) ||
      (public_id && !allowed.contains(*public_id));
  if (escapes) {
    return RouteCheckError{"turn_explicit_tag_capability_escape",
                           "the model selected a capability outside the explicit tag binding"};
  }

  const auto count_listed = [&](ExplicitTagId tag, bool with_public) {
    std::size_t count = 0;
    for (const std::string_view id : explicit_tags::tag_capability_ids(tag)) {
      const bool selected = std::ranges::find(native_ids, id) != native_ids.end();
      if (selected || (with_public && public_id == id)) ++count;
    }
    return count;
  };
  const std::size_t sources = tags.source_tag ? count_listed(*tags.source_tag, true) : 0;
  const std::size_t primaries = tags.primary_tag ? count_listed(*tags.primary_tag, false) : 0;
  if (sources != (tags.source_tag ? 1u : 0u) || primaries != (tags.primary_tag ? 1u : 0u)) {
    return RouteCheckError{"turn_explicit_tag_discharge_invalid",
                           "the selected plan did not discharge each explicit tag exactly once"};
  }

  const PublicRetrievalMode mode = selection.public_retrieval_mode;
  if (!selection.requires_public_retrieval) {
    if (public_id || mode != PublicRetrievalMode::none) {
      return RouteCheckError{"turn_capability_selection_public_mode_mismatch",
                             "a nonretrieval selection carried a public capability or retrieval "
                             "mode"};
    }
  } else {
    const std::string_view expected = mode == PublicRetrievalMode::multi_source_research
                                          ? kPublicResearchCapability
                                          : kPublicRetrieveCapability;
    const bool unset = !public_id && mode == PublicRetrievalMode::none;
    const bool matched = public_id && mode != PublicRetrievalMode::none && *public_id == expected;
    if (!unset && !matched) {
      return RouteCheckError{"turn_capability_selection_public_capability_mismatch",
                             "the selected public capability does not match the typed retrieval "
                             "mode"};
    }
  }

  const bool counted = selection.requested_candidate_count.has_value();
  bool consistent = false;
  switch (selection.evidence_authority) {
    case EvidenceAuthorityKind::current_request:
      consistent = mode == PublicRetrievalMode::none && !counted;
      break;
    case EvidenceAuthorityKind::public_bounded:
      consistent = mode == PublicRetrievalMode::single_query && counted;
      break;
    case EvidenceAuthorityKind::public_research:
      consistent = mode == PublicRetrievalMode::multi_source_research && !counted;
      break;
    default:
      break;
  }
  if (!consistent) {
    return RouteCheckError{"turn_capability_selection_evidence_authority_mismatch",
                           "evidence authority conflicts with the explicit tag source"};
  }
  return std::nullopt;
}

}  // namespace vask::turns::selection
