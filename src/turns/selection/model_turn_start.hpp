// The parsed answer of a capability selection: what the turn will do (NativeCapabilitySelection),
// the direct answer text and the first proposal's arguments; and the route check every parsed
// selection passes before the turn goes on. Parsing never fails: an unreadable or inconsistent
// answer becomes a selection that the route check refuses with a coded error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/selection/request_fact_binding.hpp"

namespace vask::turns::selection {

// Enumerations and records below carry a JSON form so that a turn's accepted start can be stored
// with its routing and reused when the turn is sent again.

// The capabilities offered in one selection call; readers only look identifiers up in it.
using DeclaredCapabilitySet = std::set<std::string, std::less<>>;

enum class EvidenceAuthorityKind {
  current_request,
  trusted_turn_state,
  private_project,
  public_bounded,
  public_research,
};

enum class SelectionOutputKind {
  conversation,
  markdown_table,
  office_document,
  native_action,
  scheduled_workflow,
  multi_source_research,
  qualified_selection,
  unrecognised,
};

enum class PublicRetrievalMode { none, single_query, multi_source_research };
enum class UserPublicRetrievalPolicy { unspecified, forbidden, permitted };
enum class ClipboardTextSource { none, current_request, latest_assistant_response };
enum class ContextUse { none, prior_answer_only, prior_answer_plus_external_evidence };

constexpr auto enum_texts(EvidenceAuthorityKind) {
  using enum EvidenceAuthorityKind;
  return std::to_array<foundation::EnumText<EvidenceAuthorityKind>>(
      {{current_request, "current_request"},
       {trusted_turn_state, "trusted_turn_state"},
       {private_project, "private_project"},
       {public_bounded, "public_bounded"},
       {public_research, "public_research"}});
}

constexpr auto enum_texts(SelectionOutputKind) {
  using enum SelectionOutputKind;
  return std::to_array<foundation::EnumText<SelectionOutputKind>>(
      {{conversation, "conversation"},
       {markdown_table, "markdown_table"},
       {office_document, "office_document"},
       {native_action, "native_action"},
       {scheduled_workflow, "scheduled_workflow"},
       {multi_source_research, "multi_source_research"},
       {qualified_selection, "qualified_selection"},
       {unrecognised, "unrecognised"}});
}

constexpr auto enum_texts(PublicRetrievalMode) {
  using enum PublicRetrievalMode;
  return std::to_array<foundation::EnumText<PublicRetrievalMode>>(
      {{none, "none"},
       {single_query, "single_query"},
       {multi_source_research, "multi_source_research"}});
}

constexpr auto enum_texts(UserPublicRetrievalPolicy) {
  using enum UserPublicRetrievalPolicy;
  return std::to_array<foundation::EnumText<UserPublicRetrievalPolicy>>(
      {{unspecified, "unspecified"}, {forbidden, "forbidden"}, {permitted, "permitted"}});
}

constexpr auto enum_texts(ClipboardTextSource) {
  using enum ClipboardTextSource;
  return std::to_array<foundation::EnumText<ClipboardTextSource>>(
      {{none, "none"},
       {current_request, "current_request"},
       {latest_assistant_response, "latest_assistant_response"}});
}

constexpr auto enum_texts(ContextUse) {
  using enum ContextUse;
  return std::to_array<foundation::EnumText<ContextUse>>(
      {{none, "none"},
       {prior_answer_only, "prior_answer_only"},
       {prior_answer_plus_external_evidence, "prior_answer_plus_external_evidence"}});
}

enum class PriorAnswerReferenceKind { none, general, presented_selection_option, invalid };

constexpr auto enum_texts(PriorAnswerReferenceKind) {
  using enum PriorAnswerReferenceKind;
  return std::to_array<foundation::EnumText<PriorAnswerReferenceKind>>(
      {{none, "none"},
       {general, "general"},
       {presented_selection_option, "presented_selection_option"},
       {invalid, "invalid"}});
}

struct PriorAnswerReference {
  using Kind = PriorAnswerReferenceKind;
  Kind kind = Kind::none;
  std::string fact_ref;            // presented_selection_option only
  std::uint8_t display_index = 0;  // 1 to 20, presented_selection_option only

  friend bool operator==(const PriorAnswerReference&, const PriorAnswerReference&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PriorAnswerReference;
    return closed_record("PriorAnswerReference", required(&T::kind, "kind"),
                         required(&T::fact_ref, "factRef"),
                         required(&T::display_index, "displayIndex"));
  }
};

struct NativeCapabilitySelection {
  std::vector<std::string> native_capability_ids;  // sorted by bytes, no repeats
  std::vector<RequestFactBindingReceiptV1> request_fact_bindings;
  std::vector<DeliverableReductionV1> deliverable_reductions;
  std::vector<std::string> trusted_fact_refs;  // sorted, no repeats
  std::optional<std::string> public_retrieval_capability_id;
  std::optional<std::string> requested_filename;
  std::optional<execution::compilers::RequestedOfficeStructureV1> requested_structure;
  std::optional<std::vector<std::string>> table_columns;
  std::uint8_t summary_bullet_count = 0;  // 0 to 4
  PriorAnswerReference prior_answer_reference;
  std::optional<std::uint16_t> requested_candidate_count;  // 1 to 20
  std::optional<answers::ResponseShapeV1> response_shape;
  bool requires_public_retrieval = false;
  PublicRetrievalMode public_retrieval_mode = PublicRetrievalMode::none;
  UserPublicRetrievalPolicy user_public_retrieval_policy = UserPublicRetrievalPolicy::unspecified;
  ClipboardTextSource clipboard_text_source = ClipboardTextSource::none;
  ContextUse context_use = ContextUse::none;
  EvidenceAuthorityKind evidence_authority = EvidenceAuthorityKind::current_request;
  SelectionOutputKind output_kind = SelectionOutputKind::unrecognised;

  friend bool operator==(const NativeCapabilitySelection&,
                         const NativeCapabilitySelection&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeCapabilitySelection;
    return closed_record(
        "NativeCapabilitySelection", required(&T::native_capability_ids, "nativeCapabilityIds"),
        required(&T::request_fact_bindings, "requestFactBindings"),
        required(&T::deliverable_reductions, "deliverableReductions"),
        required(&T::trusted_fact_refs, "trustedFactRefs"),
        optional(&T::public_retrieval_capability_id, "publicRetrievalCapabilityId"),
        optional(&T::requested_filename, "requestedFilename"),
        optional(&T::requested_structure, "requestedStructure"),
        optional(&T::table_columns, "tableColumns"),
        required(&T::summary_bullet_count, "summaryBulletCount"),
        required(&T::prior_answer_reference, "priorAnswerReference"),
        optional(&T::requested_candidate_count, "requestedCandidateCount"),
        optional(&T::response_shape, "responseShape"),
        required(&T::requires_public_retrieval, "requiresPublicRetrieval"),
        required(&T::public_retrieval_mode, "publicRetrievalMode"),
        required(&T::user_public_retrieval_policy, "userPublicRetrievalPolicy"),
        required(&T::clipboard_text_source, "clipboardTextSource"),
        required(&T::context_use, "contextUse"),
        required(&T::evidence_authority, "evidenceAuthority"),
        required(&T::output_kind, "outputKind"));
  }
};

struct ModelTurnStart {
  NativeCapabilitySelection selection;
  std::optional<std::string> final_response;
  std::optional<foundation::Json> initial_proposal_arguments;

  friend bool operator==(const ModelTurnStart&, const ModelTurnStart&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelTurnStart;
    return closed_record("ModelTurnStart", required(&T::selection, "selection"),
                         optional(&T::final_response, "finalResponse"),
                         optional(&T::initial_proposal_arguments, "initialProposalArguments"));
  }
};

struct RouteCheckError {
  std::string code;
  std::string message;

  friend bool operator==(const RouteCheckError&, const RouteCheckError&) = default;
};

// A direct answer the turn may show: 1 to 65,536 scalars, not blank, no control character but
// tab, line feed and carriage return.
bool is_acceptable_final_response(std::string_view text);

// Reads the answer as a work plan (or its compact form), else as a malformed plan (unrecognised),
// else as a response plan; then the direct answer text (1 to 65,536 scalars, not blank, no
// control character but tab, line feed and carriage return) and the arguments of an
// initialProposal naming the one selected capability. Cannot fail.
ModelTurnStart parse_model_turn_start_with_declared_capabilities(
    std::string_view answer, std::string_view request, const DeclaredCapabilitySet& declared);

// Nothing when the selection is consistent; else the first violation's code and message.
std::optional<RouteCheckError> validate_native_public_route_with_declared_capabilities(
    const ModelTurnStart& start, const DeclaredCapabilitySet& declared);

}  // namespace vask::turns::selection
