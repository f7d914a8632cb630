// A runtime-status call as the postcondition tests see it: its arguments, effect, expectation set
// and evidence, with golden digests computed outside the code under test (sha256sum).
#pragma once

#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/expectation_set.hpp"
#include "execution/postconditions/postcondition_evidence.hpp"
#include "execution/postconditions/semantic_evidence.hpp"
#include "foundation/json.hpp"

namespace vask::execution::postconditions::test {

using foundation::Json;

inline constexpr std::string_view kVerifierId = "system.runtime_status.postcondition.v1";
inline constexpr std::string_view kCapabilityId = "system.runtime_status";
inline constexpr std::string_view kOperation = "inspect_runtime_status";

// SHA-256 of {"capabilityId":"system.runtime_status","operation":"inspect_runtime_status",
// "schemaVersion":1,"value":{}}.
inline constexpr std::string_view kArgumentsDigest =
    "4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b";

// The default expectation set of the call, as canonical text, and its SHA-256.
inline const std::string kExpectationText =
    R"({"capabilityId":"system.runtime_status","expected":{"operation":"inspect_runtime_status",)"
    R"("resolvedArgumentsSha256":)"
    R"("4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b"},)"
    R"("requiredChecks":["required_capabilities_preserved"],"schemaVersion":1,)"
    R"("verifierId":"system.runtime_status.postcondition.v1"})";
inline constexpr std::string_view kExpectationDigest =
    "f3fe0dbf3adcf68b6a6e4778696ac035aa36a86fb30c3810d8d45f17021ed66f";

// SHA-256 of the canonical evidence of a report with observation {"status":"ok"} that verified,
// and of the same report that did not.
inline constexpr std::string_view kPassedEvidenceDigest =
    "afc2b5596970717f36f3ec3c14c1e1cac4c296d13b4706c8a65085baf446ba1b";
inline constexpr std::string_view kFailedEvidenceDigest =
    "df627480dadcff2c4a17cc398ad1125b1f419220ad7d5bbf085fb036aeee4ea3";

inline arguments::ResolvedExecutionArguments runtime_status_arguments() {
  return {1, std::string(kCapabilityId), std::string(kOperation), Json::object()};
}

inline effects::EffectDescriptorV0 runtime_status_effect() {
  effects::EffectDescriptorV0 effect;
  effect.operation = kOperation;
  effect.capability_id = kCapabilityId;
  effect.data_classes = {"local_ui_state"};
  effect.origin_turn_id = "turn-1";
  effect.proposed_action_id = "action-0";
  effect.resolved_argument_digest = kArgumentsDigest;
  effect.idempotency_key = "turn-1/action-0";
  return effect;
}

// {"resolvedArgumentsSha256": ..., "operation": ...}, inserted in the order opposite to the
// canonical one.
inline Json runtime_status_expected() {
  Json expected = Json::object();
  expected["resolvedArgumentsSha256"] = kArgumentsDigest;
  expected["operation"] = kOperation;
  return expected;
}

inline PostconditionExpectationSet runtime_status_expectations() {
  return PostconditionExpectationSet::make(std::string(kVerifierId), std::string(kCapabilityId), {},
                                           runtime_status_expected())
      .value();
}

inline PostconditionEvidence report(bool verified, Json observed = Json{{"status", "ok"}}) {
  return {std::string(kVerifierId), verified, std::move(observed)};
}

// Evidence built from report(verified, observed) under runtime_status_expectations().
inline PostconditionResult<SemanticPostconditionEvidence> evidence_of(bool verified,
                                                                      Json observed = Json{
                                                                          {"status", "ok"}}) {
  return SemanticPostconditionEvidence::from_capability_evidence(
      runtime_status_expectations(), report(verified, std::move(observed)));
}

}  // namespace vask::execution::postconditions::test
