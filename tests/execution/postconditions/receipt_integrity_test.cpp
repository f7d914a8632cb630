#include "execution/postconditions/receipt_integrity.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "postcondition_fixture.hpp"

namespace vask::execution::postconditions {
namespace {

using foundation::Json;
using receipts::NativeReceipt;
using receipts::NativeReceiptStatus;

constexpr const char* kBinding = "receipt expectation binding is invalid";
constexpr const char* kMissing = "receipt postcondition evidence is missing";
constexpr const char* kUnreadable = "receipt postcondition evidence is invalid";
constexpr const char* kNotPassed = "receipt semantic postcondition did not pass";
constexpr const char* kEvidenceDigest = "receipt evidence digest is invalid";

// SHA-256 of "effect" and of "decision" (sha256sum).
constexpr const char* kEffectDigest =
    "dcb576426a17b7df13907007cb02a1f1dfc12fc6c69f603717abca59d03b888e";
constexpr const char* kDecisionDigest =
    "86ae35d58a6aa3b5742df94ef9d7162219f0106a911ae1954c1f0604aaec805d";

// A version 3 success receipt whose expectation digest, evidence and evidence digest belong
// together.
NativeReceipt intact_receipt() {
  NativeReceipt receipt;
  receipt.schema_version = 3;
  receipt.receipt_id = "receipt-0123456789abcdef01234567";
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-f3fe0dbf3adcf68b-1";
  receipt.capability_id = test::kCapabilityId;
  receipt.effect_digest = kEffectDigest;
  receipt.decision_digest = kDecisionDigest;
  receipt.expectation_digest = test::kExpectationDigest;
  receipt.evidence_digest = test::kPassedEvidenceDigest;
  receipt.postcondition_evidence = test::evidence_of(true).value().to_json_value();
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "router";
  receipt.status = NativeReceiptStatus::success;
  return receipt;
}

std::string with_upper_case_letter(std::string digest) {
  digest[digest.find_first_of("abcdef")] = 'F';
  return digest;
}

TEST(ReceiptSemanticIntegrity, AnIntactReceiptPassesWithItsOwnExpectationDigest) {
  const NativeReceipt receipt = intact_receipt();
  const auto intact = validate_semantic_integrity(receipt, *receipt.expectation_digest);
  EXPECT_TRUE(intact.has_value()) << intact.error();
}

TEST(ReceiptSemanticIntegrity, EachStepHasItsOwnFailure) {
  using Mutation = std::function<void(NativeReceipt&)>;
  struct Case {
    const char* name;
    Mutation mutate;
    const char* error;
  };
  auto evidence_member = [](const char* key, Json value) {
    return [key, value](NativeReceipt& r) { (*r.postcondition_evidence)[key] = value; };
  };
  const std::vector<Case> cases = {
      {"status partial", [](auto& r) { r.status = NativeReceiptStatus::partial; }, kBinding},
      {"status failed", [](auto& r) { r.status = NativeReceiptStatus::failed; }, kBinding},
      {"status cancelled", [](auto& r) { r.status = NativeReceiptStatus::cancelled; }, kBinding},
      {"status unknown", [](auto& r) { r.status = NativeReceiptStatus::unknown_outcome; },
       kBinding},
      {"schema 2", [](auto& r) { r.schema_version = 2; }, kBinding},
      {"upper-case effect digest",
       [](auto& r) { r.effect_digest = with_upper_case_letter(r.effect_digest); }, kBinding},
      {"short decision digest", [](auto& r) { r.decision_digest.pop_back(); }, kBinding},
      {"no expectation digest", [](auto& r) { r.expectation_digest.reset(); }, kBinding},
      {"other expectation digest",
       [](auto& r) { r.expectation_digest = std::string(test::kPassedEvidenceDigest); }, kBinding},
      {"no evidence", [](auto& r) { r.postcondition_evidence.reset(); }, kMissing},
      {"null evidence", [](auto& r) { r.postcondition_evidence = Json(nullptr); }, kMissing},
      {"no evidence and no evidence digest",
       [](auto& r) {
         r.postcondition_evidence.reset();
         r.evidence_digest.reset();
       },
       kMissing},
      {"evidence a string", [](auto& r) { r.postcondition_evidence = Json("evidence"); },
       kUnreadable},
      {"evidence a number", [](auto& r) { r.postcondition_evidence = Json(7); }, kUnreadable},
      {"evidence with an unknown member", evidence_member("extra", true), kUnreadable},
      {"evidence with a null verified", evidence_member("verified", nullptr), kUnreadable},
      {"evidence that did not pass", evidence_member("passed", false), kNotPassed},
      {"evidence for other expectations",
       evidence_member("expectationDigest", std::string(test::kPassedEvidenceDigest)), kNotPassed},
      {"evidence that does not validate", evidence_member("verified", false),
       "postcondition evidence is invalid"},
      {"no evidence digest", [](auto& r) { r.evidence_digest.reset(); }, kEvidenceDigest},
      {"evidence digest one character off",
       [](auto& r) { r.evidence_digest->back() = r.evidence_digest->back() == '0' ? '1' : '0'; },
       kEvidenceDigest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeReceipt receipt = intact_receipt();
    c.mutate(receipt);
    const auto checked = validate_semantic_integrity(receipt, test::kExpectationDigest);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST(ReceiptSemanticIntegrity, AMalformedExpectedDigestFailsEvenWhenTheReceiptAgrees) {
  NativeReceipt receipt = intact_receipt();
  const std::string short_digest(test::kExpectationDigest.substr(0, 63));
  receipt.expectation_digest = short_digest;
  EXPECT_EQ(validate_semantic_integrity(receipt, short_digest).error(), kBinding);

  const std::string upper = with_upper_case_letter(std::string(test::kExpectationDigest));
  receipt.expectation_digest = upper;
  EXPECT_EQ(validate_semantic_integrity(receipt, upper).error(), kBinding);
}

TEST(ReceiptSemanticIntegrity, ReadsTheEvidenceOfAStoredReceipt) {
  const std::string stored = receipts::write_receipt_compact(intact_receipt());
  const auto read = receipts::read_receipt_text(stored);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_TRUE(validate_semantic_integrity(*read, test::kExpectationDigest).has_value());
}

}  // namespace
}  // namespace vask::execution::postconditions
