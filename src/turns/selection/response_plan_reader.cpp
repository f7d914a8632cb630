#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <variant>

#include "foundation/digest.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/internal/selection_readers.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNativeActions = {{
    {"shortcuts_list", "apple.shortcuts.list"},
    {"shortcut_run", "apple.shortcuts.run"},
    {"clipboard_read", "apple.system.get_clipboard"},
    {"clipboard_write", "apple.system.set_clipboard"},
    {"mail_draft", "apple.mail.draft"},
    {"word_document", kExecutiveDocxCapability},
    {"excel_workbook", kFinancialXlsxCapability},
}};

// The five native-action capabilities a response plan may list (the Office two aside).
constexpr std::array<std::string_view, 5> kListedNativeActions = {
    "apple.mail.draft", "apple.shortcuts.run", "apple.shortcuts.list", "apple.system.get_clipboard",
    "apple.system.set_clipboard"};

constexpr std::string_view kQualifiedCountPrefix = "qualified_selection_count_";

// A string member's text; another type counts as missing.
std::optional<std::string_view> text(const Json* object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

bool is_qualified_count_text(std::string_view route) {
  return route.size() > kQualifiedCountPrefix.size() && route.starts_with(kQualifiedCountPrefix);
}

std::optional<SelectionOutputKind> kind_output(std::string_view kind) {
  using enum SelectionOutputKind;
  if (kind == "conversation") return conversation;
  if (kind == "markdown_table_explicit") return markdown_table;
  if (kind == "office_file") return office_document;
  if (kind == "native_action") return native_action;
  if (kind == "qualified_options") return qualified_selection;
  if (kind == "multi_source_research" || kind == "independent_proposition_research" ||
      kind == "externally_verified_independent_propositions") {
    return multi_source_research;
  }
  return std::nullopt;
}

SelectionOutputKind route_output(std::optional<std::string_view> route) {
  using enum SelectionOutputKind;
  if (!route) return unrecognised;
  const std::string_view r = *route;
  if (r == "conversational_prose" || r == "conversational_offline" ||
      r == "conversational_single_query") {
    return conversation;
  }
  if (r == "structured_text_offline" || r == "rendered_structured_text" ||
      r == "structured_text_single_query" || r == "markdown_table_explicit_offline" ||
      r == "markdown_table_explicit_single_query") {
    return markdown_table;
  }
  if (r.starts_with("office_")) return office_document;
  if (r == "native_effect" || r.starts_with("native_effect_")) return native_action;
  if (r == "research_multi_source" || r == "research_synthesis") return multi_source_research;
  if (r == "qualified_selection" || r == "qualified_selection_single_query" ||
      is_qualified_count_text(r)) {
    return qualified_selection;
  }
  return unrecognised;
}

PublicRetrievalMode mode_of_text(std::optional<std::string_view> mode_text) {
  if (!mode_text) return PublicRetrievalMode::none;
  const std::string_view m = *mode_text;
  if (m == "single_query" || m.ends_with("_single_query") || is_qualified_count_text(m)) {
    return PublicRetrievalMode::single_query;
  }
  if (m == "research_multi_source" || m.ends_with("_multi_source_research")) {
    return PublicRetrievalMode::multi_source_research;
  }
  return PublicRetrievalMode::none;
}

std::optional<std::uint16_t> count_in_range(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() || value->get<std::int64_t>() >= 0) {
    const std::uint64_t count = value->get<std::uint64_t>();
    if (count >= 1 && count <= 20) return static_cast<std::uint16_t>(count);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> route_count(std::string_view route) {
  if (!is_qualified_count_text(route)) return std::nullopt;
  std::string_view digits = route.substr(kQualifiedCountPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint16_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (count < 1 || count > 20) return std::nullopt;
  return count;
}

bool is_fact_ref(std::string_view text) {
  return text.size() == 69 && text.starts_with("fact_") &&
         foundation::is_lower_hex_digest(text.substr(5));
}

// The markdown table of structuredText: 2 to 8 distinct string columns and 0 to 4 bullets.
void read_table(const Json* structured, NativeCapabilitySelection& selection) {
  if (text(structured, "format") != "markdown_table") return;
  const Json* columns = json_member(structured, "columns");
  const Json* bullets = json_member(structured, "summaryBulletCount");
  if (columns == nullptr || !columns->is_array() || columns->size() < 2 || columns->size() > 8) {
    return;
  }
  if (bullets == nullptr || !bullets->is_number_integer()) return;
  if (!bullets->is_number_unsigned() && bullets->get<std::int64_t>() < 0) return;
  if (bullets->get<std::uint64_t>() > 4) return;
  std::vector<std::string> names;
  for (const Json& column : *columns) {
    if (!column.is_string()) return;
    const std::string& name = column.get_ref<const std::string&>();
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
  }
  selection.table_columns = std::move(names);
  selection.summary_bullet_count = static_cast<std::uint8_t>(bullets->get<std::uint64_t>());
}

PriorAnswerReference prior_answer_reference(const Json& top) {
  const std::optional<std::string_view> fact_ref = text(&top, "presentedSelectionFactRef");
  const bool valid_ref = fact_ref && is_fact_ref(*fact_ref);
  const std::optional<std::uint16_t> index = count_in_range(json_member(&top, "displayIndex"));
  using Kind = PriorAnswerReference::Kind;
  const std::optional<std::string_view> kind = text(&top, "priorAnswerReferenceKind");
  if (!kind) return {(valid_ref || index) ? Kind::invalid : Kind::none, {}, 0};
  if (*kind == "none") return {Kind::none, {}, 0};
  if (*kind == "general") return {Kind::general, {}, 0};
  if (*kind == "presented_selection_option" && valid_ref && index) {
    return {Kind::presented_selection_option, std::string(*fact_ref),
            static_cast<std::uint8_t>(*index)};
  }
  return {Kind::invalid, {}, 0};
}

}  // namespace

std::optional<std::string_view> native_action_capability_id(std::string_view name) {
  for (const auto& [action, capability] : kNativeActions) {
    if (action == name) return capability;
  }
  return std::nullopt;
}

NativeCapabilitySelection parse_response_plan(const Json* answer) {
  NativeCapabilitySelection selection;
  if (answer == nullptr) return selection;
  const Json& top = *answer;
  const Json* plan = json_member(&top, "responsePlan");
  if (plan != nullptr && !plan->is_object()) plan = nullptr;

  const std::optional<std::string_view> kind = text(plan, "kind");
  const std::optional<std::string_view> route_variant = text(plan, "routeVariant");
  const Json* public_retrieval = json_member(plan, "publicRetrieval");
  if (public_retrieval != nullptr && !public_retrieval->is_object()) public_retrieval = nullptr;

  // Output kind.
  std::optional<SelectionOutputKind> output = kind ? kind_output(*kind) : std::nullopt;
  if (!output) {
    std::optional<std::string_view> route = route_variant;
    if (!route) route = text(plan, "outputKind");
    if (!route) route = text(&top, "outputKind");
    output = route_output(route);
  }

  if (*output == SelectionOutputKind::markdown_table) {
    const Json* structured = json_member(plan, "structuredText");
    if (structured == nullptr) structured = json_member(&top, "structuredText");
    read_table(structured, selection);
  }

  // Listed capabilities.
  std::vector<std::string> capabilities;
  std::vector<std::string> listed_public;
  const Json* listed = json_member(&top, "nativeCapabilityIds");
  if (listed == nullptr) listed = json_member(&top, "capabilityIds");
  if (listed != nullptr && listed->is_array()) {
    for (const Json& id : *listed) {
      if (!id.is_string()) continue;
      const std::string& text_id = id.get_ref<const std::string&>();
      if (is_office_capability_id(text_id) ||
          std::find(kListedNativeActions.begin(), kListedNativeActions.end(), text_id) !=
              kListedNativeActions.end()) {
        capabilities.push_back(text_id);
      } else if (text_id == kPublicRetrieveCapability || text_id == kPublicResearchCapability) {
        listed_public.push_back(text_id);
      }
    }
  }

  // Named capability.
  std::optional<std::string_view> named;
  if (kind == "office_file" && plan != nullptr) {
    if (const auto file_type = text(plan, "fileType"))
      named = native_action_capability_id(*file_type);
  } else if (kind == "native_action" && plan != nullptr) {
    if (const auto action = text(plan, "action")) named = native_action_capability_id(*action);
  } else if (!kind && route_variant) {
    if (const auto action = text(&top, "nativeAction")) {
      named = native_action_capability_id(*action);
    } else {
      for (const auto& [name, capability] : kNativeActions) {
        const std::string with_suffix = std::string(name) + "_";
        const std::string with_prefix = "_" + std::string(name);
        if (route_variant->starts_with(with_suffix) || route_variant->ends_with(with_prefix)) {
          named = capability;
          break;
        }
      }
    }
  }
  if (named) capabilities.emplace_back(*named);

  // Public retrieval mode.
  PublicRetrievalMode mode = PublicRetrievalMode::none;
  if (kind) {
    if (*kind == "qualified_options") {
      mode = PublicRetrievalMode::single_query;
    } else if (kind_output(*kind) == SelectionOutputKind::multi_source_research) {
      mode = PublicRetrievalMode::multi_source_research;
    } else {
      const auto evidence_mode = text(plan, "evidenceMode");
      if (evidence_mode == "single_query") mode = PublicRetrievalMode::single_query;
      if (evidence_mode == "multi_source_research") {
        mode = PublicRetrievalMode::multi_source_research;
      }
    }
  } else {
    std::optional<std::string_view> mode_text = route_variant;
    if (!mode_text && public_retrieval) mode_text = text(public_retrieval, "mode");
    if (!mode_text && !public_retrieval) mode_text = text(&top, "publicRetrievalMode");
    mode = mode_of_text(mode_text);
  }
  selection.public_retrieval_mode = mode;

  auto mode_capability = [mode]() -> std::optional<std::string> {
    if (mode == PublicRetrievalMode::single_query) return kPublicRetrieveCapability;
    if (mode == PublicRetrievalMode::multi_source_research) return kPublicResearchCapability;
    return std::nullopt;
  };
  if (!kind && !route_variant && !public_retrieval) {
    const Json* requires_retrieval = json_member(&top, "requiresPublicRetrieval");
    selection.requires_public_retrieval = requires_retrieval != nullptr &&
                                          requires_retrieval->is_boolean() &&
                                          requires_retrieval->get<bool>();
    selection.public_retrieval_capability_id = listed_public.size() == 1
                                                   ? std::optional<std::string>(listed_public[0])
                                                   : mode_capability();
  } else {
    selection.requires_public_retrieval = mode != PublicRetrievalMode::none;
    selection.public_retrieval_capability_id = mode_capability();
  }

  // Candidate count.
  std::optional<std::uint16_t> count = route_variant ? route_count(*route_variant) : std::nullopt;
  if (!count) {
    for (const Json* source : {json_member(plan, "requestedCandidateCount"),
                               json_member(public_retrieval, "requestedCandidateCount"),
                               json_member(&top, "requestedCandidateCount")}) {
      if (source != nullptr) {
        count = count_in_range(source);
        break;
      }
    }
  }

  std::sort(capabilities.begin(), capabilities.end());
  capabilities.erase(std::unique(capabilities.begin(), capabilities.end()), capabilities.end());
  selection.native_capability_ids = std::move(capabilities);
  const auto holds = [&](std::string_view id) {
    return std::find(selection.native_capability_ids.begin(), selection.native_capability_ids.end(),
                     id) != selection.native_capability_ids.end();
  };
  if (std::any_of(selection.native_capability_ids.begin(), selection.native_capability_ids.end(),
                  [](const std::string& id) { return is_office_capability_id(id); })) {
    output = SelectionOutputKind::office_document;
  } else if (std::any_of(kListedNativeActions.begin(), kListedNativeActions.end(), holds)) {
    output = SelectionOutputKind::native_action;
  }
  selection.output_kind = *output;
  if (*output == SelectionOutputKind::qualified_selection)
    selection.requested_candidate_count = count;

  if (holds("apple.system.set_clipboard")) {
    const auto source = text(&top, "clipboardTextSource");
    if (source == "current_request") {
      selection.clipboard_text_source = ClipboardTextSource::current_request;
    } else if (source == "latest_assistant_response") {
      selection.clipboard_text_source = ClipboardTextSource::latest_assistant_response;
    }
  }

  if (const Json* refs = json_member(&top, "trustedFactRefs");
      refs != nullptr && refs->is_array()) {
    for (const Json& ref : *refs) {
      if (ref.is_string() && is_fact_ref(ref.get_ref<const std::string&>())) {
        selection.trusted_fact_refs.push_back(ref.get<std::string>());
      }
    }
    std::sort(selection.trusted_fact_refs.begin(), selection.trusted_fact_refs.end());
    selection.trusted_fact_refs.erase(
        std::unique(selection.trusted_fact_refs.begin(), selection.trusted_fact_refs.end()),
        selection.trusted_fact_refs.end());
  }

  const auto context_use = text(&top, "contextUse");
  if (context_use == "prior_answer_only") selection.context_use = ContextUse::prior_answer_only;
  if (context_use == "prior_answer_plus_external_evidence") {
    selection.context_use = ContextUse::prior_answer_plus_external_evidence;
  }

  if (mode == PublicRetrievalMode::single_query) {
    selection.evidence_authority = EvidenceAuthorityKind::public_bounded;
  } else if (mode == PublicRetrievalMode::multi_source_research) {
    selection.evidence_authority = EvidenceAuthorityKind::public_research;
  } else if (selection.context_use == ContextUse::prior_answer_only) {
    selection.evidence_authority = EvidenceAuthorityKind::trusted_turn_state;
  }

  const auto policy = text(&top, "userPublicRetrievalPolicy");
  if (policy == "forbidden")
    selection.user_public_retrieval_policy = UserPublicRetrievalPolicy::forbidden;
  if (policy == "permitted")
    selection.user_public_retrieval_policy = UserPublicRetrievalPolicy::permitted;

  selection.prior_answer_reference = prior_answer_reference(top);
  const answers::ParsedResponseShape shape =
      answers::parse_response_shape(json_member(&top, "responseShape"));
  if (const auto* read = std::get_if<answers::ResponseShapeV1>(&shape)) {
    selection.response_shape = *read;
  }
  return selection;
}

}  // namespace vask::turns::selection
