#include "execution/postconditions/postcondition_verifier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postcondition_fixture.hpp"

namespace vask::execution::postconditions {
namespace {

using foundation::Json;
using routing::SemanticPostcondition;

// A verifier that keeps both default operations.
class DefaultVerifier final : public PostconditionVerifier {
 public:
  explicit DefaultVerifier(std::string id) : id_(std::move(id)) {}
  std::string_view verifier_id() const override { return id_; }
  PostconditionResult<PostconditionEvidence> verify(const effects::EffectDescriptorV0&,
                                                    const arguments::ResolvedExecutionArguments&,
                                                    const Json& native_result) const override {
    return PostconditionEvidence{id_, true, native_result};
  }

 private:
  std::string id_;
};

TEST(DefaultExpectations, BindVerifierCapabilityOperationAndArgumentsDigest) {
  const DefaultVerifier verifier{std::string(test::kVerifierId)};
  const auto set =
      verifier.expectations({}, test::runtime_status_effect(), test::runtime_status_arguments());
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(canonical_json_bytes(*set), test::kExpectationText);
  EXPECT_EQ(set->digest().value(), test::kExpectationDigest);
}

TEST(DefaultExpectations, KeepTheCallersChecksInPositionOrder) {
  const DefaultVerifier verifier{std::string(test::kVerifierId)};
  const std::vector<SemanticPostcondition> checks = {
      SemanticPostcondition::requested_count_disclosed,
      SemanticPostcondition::model_authored_final_response};
  const auto set = verifier.expectations(checks, test::runtime_status_effect(),
                                         test::runtime_status_arguments());
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(set->required_checks, (std::vector<SemanticPostcondition>{
                                      SemanticPostcondition::model_authored_final_response,
                                      SemanticPostcondition::requested_count_disclosed}));
}

TEST(DefaultExpectations, PassOnTheArgumentsDigestFailure) {
  const DefaultVerifier verifier{std::string(test::kVerifierId)};
  arguments::ResolvedExecutionArguments arguments = test::runtime_status_arguments();
  arguments.value = Json::array();
  EXPECT_EQ(verifier.expectations({}, test::runtime_status_effect(), arguments).error(),
            "resolved argument value must be a JSON object");
}

TEST(DefaultExpectations, RefuseAVerifierIdThatBreaksTheIdentityRules) {
  const DefaultVerifier verifier{"\t"};
  EXPECT_EQ(
      verifier.expectations({}, test::runtime_status_effect(), test::runtime_status_arguments())
          .error(),
      "postcondition expectation identity is invalid");
}

TEST(DefaultLegacyNormalization, NeverReacceptsAReceipt) {
  const DefaultVerifier verifier{std::string(test::kVerifierId)};
  receipts::NativeReceipt receipt;
  receipt.capability_id = test::kCapabilityId;
  receipt.expectation_digest = test::kExpectationDigest;
  receipt.evidence_digest = test::kPassedEvidenceDigest;
  const auto rebinding = verifier.normalize_legacy_verified_receipt(
      test::runtime_status_expectations(), test::runtime_status_effect(),
      test::runtime_status_arguments(), receipt);
  ASSERT_TRUE(rebinding.has_value());
  EXPECT_FALSE(rebinding->has_value());
}

}  // namespace
}  // namespace vask::execution::postconditions
