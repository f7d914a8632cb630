// A successful runtime-status native receipt whose postcondition evidence verifies against the
// postcondition fixture's expectations.
#pragma once

#include <string>

#include "execution/postconditions/postcondition_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::turns::answers::testing {

inline execution::receipts::NativeReceipt verifiable_receipt(std::string id) {
  namespace postconditions = execution::postconditions::test;
  execution::receipts::NativeReceipt receipt;
  receipt.receipt_id = std::move(id);
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-1";
  receipt.capability_id = postconditions::kCapabilityId;
  receipt.native_executor_id = "system.runtime_status.native.v1";
  receipt.resource_resolver_id = "system.runtime_status.resolver.v1";
  receipt.effect_digest = std::string(64, 'e');
  receipt.decision_digest = std::string(64, 'd');
  receipt.expectation_digest = postconditions::kExpectationDigest;
  receipt.evidence_digest = postconditions::kPassedEvidenceDigest;
  receipt.postcondition_evidence = postconditions::evidence_of(true).value().to_json_value();
  receipt.native_result = foundation::Json{{"identifier", "x"}};
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "router";
  return receipt;
}

}  // namespace vask::turns::answers::testing
