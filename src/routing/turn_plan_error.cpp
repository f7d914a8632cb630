#include "routing/turn_plan_error.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace vask::routing {
namespace {

struct KindText {
  std::string_view code;
  std::string_view message;
};

constexpr auto kKinds = std::to_array<KindText>({
    {"unsupported_schema", "the turn plan schema version is unsupported"},
    {"invalid_turn_id", "the turn plan identifier is invalid"},
    {"turn_mismatch", "the turn plan is bound to a different turn"},
    {"required_capability_missing", "the turn plan removed a capability accepted by routing"},
    {"reasoning_constraint_mismatch",
     "the turn plan reasoning provider conflicts with accepted routing"},
    {"content_model_target_mismatch",
     "the content-model target conflicts with the reasoning provider"},
    {"capability_unavailable", "the accepted capability is unavailable: "},
    {"invalid_execution_bindings", "the turn plan execution bindings are invalid"},
    {"execution_binding_mismatch",
     "the execution binding conflicts with the capability manifest: "},
    {"invalid_provider_availability", "the provider availability snapshot is invalid"},
    {"capability_availability_invalid", "the required capability availability snapshot is invalid"},
    {"capability_availability_mismatch",
     "the required capability availability snapshot does not match the turn plan"},
    {"capability_availability_stale", "the required capability availability snapshot is stale"},
    {"policy_snapshot_mismatch", "the turn plan policy snapshot conflicts with accepted routing"},
    {"on_device_model_unavailable",
     "the active on-device model is unavailable for the accepted plan"},
    {"configured_cloud_policy_denied",
     "the configured cloud model is denied or unavailable under current policy"},
    {"public_network_policy_denied", "public network retrieval is denied under current policy"},
    {"legacy_locus_evidence_invalid", "legacy turn plan locus evidence is invalid"},
    {"invalid_capabilities", "the turn plan capability list is invalid"},
    {"invalid_fact_references", "the turn plan trusted fact references are invalid"},
    {"invalid_evidence_requirements", "the turn plan evidence requirements are invalid"},
    {"invalid_semantic_postconditions", "the turn plan semantic postconditions are invalid"},
    {"invalid_output_schema", "the turn plan output schema is invalid"},
    {"office_compiler_invariant", "the turn plan Office compiler invariant is invalid"},
    {"office_output_invariant", "an Office capability or filename requires Office output"},
    {"research_output_invariant", "research synthesis requires public retrieval"},
    {"public_route_invariant", "the typed public retrieval route is inconsistent"},
    {"legacy_public_route_invalid", "legacy turn plans cannot carry v5 public route fields"},
    {"executable_output_invariant", "native effects and workflows require at least one capability"},
    {"invalid_filename", "the requested filename is invalid"},
    {"unsupported_office_filename", "the requested Office filename extension is unsupported"},
    {"office_filename_invariant",
     "the requested Office filename does not match the accepted compiler"},
    {"explicit_tag_binding_invariant",
     "the explicit tag binding does not exactly match the accepted capabilities"},
    {"multiple_office_filenames", "multiple Office filenames require clarification"},
    {"clarification_is_not_accepted",
     "a clarification cannot be projected as an accepted turn plan"},
    {"missing_capability_postcondition",
     "the required capability preservation postcondition is missing"},
    {"missing_native_evidence_requirement",
     "accepted capabilities require native receipt evidence"},
    {"missing_public_evidence_requirement",
     "public retrieval requires source evidence and grounding"},
    {"missing_research_evidence_requirement",
     "public research requires coverage, source diversity, and citation verification"},
    {"missing_qualified_selection_postcondition",
     "qualified selection requires result, citation, persistence, and count verification"},
    {"missing_office_evidence_requirement", "Office output requires verified artifact evidence"},
    {"serialization", "the turn plan could not be serialized: "},
});

static_assert(kKinds.size() == static_cast<std::size_t>(TurnPlanErrorKind::serialization) + 1);

}  // namespace

foundation::Error turn_plan_error(TurnPlanErrorKind kind, std::string_view detail) {
  const KindText& text = kKinds[static_cast<std::size_t>(kind)];
  return {"turn_plan_" + std::string(text.code), std::string(text.message) + std::string(detail)};
}

}  // namespace vask::routing
