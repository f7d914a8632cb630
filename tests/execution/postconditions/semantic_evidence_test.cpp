#include "execution/postconditions/semantic_evidence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "postcondition_fixture.hpp"

namespace vask::execution::postconditions {
namespace {

using foundation::Json;
using test::evidence_of;

constexpr const char* kInvalid = "postcondition evidence is invalid";
constexpr const char* kDetailInvalid = "postcondition failure detail is invalid";

SemanticPostconditionEvidence passing() { return evidence_of(true).value(); }
SemanticPostconditionEvidence failing() { return evidence_of(false).value(); }

TEST(SemanticEvidence, PassingReportMatchesTheGoldenDigest) {
  const SemanticPostconditionEvidence evidence = passing();
  EXPECT_TRUE(evidence.passed);
  EXPECT_TRUE(evidence.verified);
  EXPECT_TRUE(evidence.failures.empty());
  EXPECT_EQ(evidence.expectation_digest, test::kExpectationDigest);
  EXPECT_EQ(evidence.expected, test::runtime_status_expected());
  EXPECT_EQ(evidence.digest().value(), test::kPassedEvidenceDigest);
}

TEST(SemanticEvidence, FailingReportCarriesOneFailureOnObserved) {
  const SemanticPostconditionEvidence evidence = failing();
  EXPECT_FALSE(evidence.passed);
  EXPECT_FALSE(evidence.verified);
  EXPECT_EQ(
      evidence.failures,
      (std::vector<PostconditionFailureDetail>{{"semantic_postcondition_failed", "observed"}}));
  EXPECT_EQ(evidence.digest().value(), test::kFailedEvidenceDigest);
}

TEST(SemanticEvidence, AReportFromAnotherVerifierIsRefusedBeforeTheSetIsDigested) {
  PostconditionExpectationSet unusable = test::runtime_status_expectations();
  unusable.expected = Json::array();
  for (bool verified : {true, false}) {
    PostconditionEvidence report = test::report(verified);
    report.verifier_id = "other.postcondition.v1";
    EXPECT_EQ(SemanticPostconditionEvidence::from_capability_evidence(unusable, report).error(),
              "postcondition evidence came from a different verifier");
  }
  EXPECT_EQ(
      SemanticPostconditionEvidence::from_capability_evidence(unusable, test::report(true)).error(),
      "postcondition expectation set is invalid");
}

TEST(SemanticEvidence, ObservedFlagsAreLiftedOnlyWhenBoolean) {
  const Json observed = {{"artifactCreated", "true"},
                         {"proposalMatched", 1},
                         {"requestedStructureMatched", nullptr},
                         {"visualQualificationPassed", true}};
  const SemanticPostconditionEvidence evidence = evidence_of(true, observed).value();
  EXPECT_EQ(evidence.artifact_created, std::nullopt);
  EXPECT_EQ(evidence.proposal_matched, std::nullopt);
  EXPECT_EQ(evidence.requested_structure_matched, std::nullopt);
  EXPECT_EQ(evidence.visual_qualification_passed, true);
}

TEST(SemanticEvidence, ObservationRules) {
  struct Case {
    const char* name;
    bool verified;
    Json observed;
    const char* error;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"triple all true",
       true,
       {{"artifactCreated", true}, {"proposalMatched", true}, {"requestedStructureMatched", true}},
       nullptr},
      {"artifact alone", true, {{"artifactCreated", true}}, kInvalid},
      {"proposal without artifact", false, {{"proposalMatched", true}}, kInvalid},
      {"passing triple with a false",
       true,
       {{"artifactCreated", true}, {"proposalMatched", false}, {"requestedStructureMatched", true}},
       kInvalid},
      {"failing triple with a false",
       false,
       {{"artifactCreated", true}, {"proposalMatched", false}, {"requestedStructureMatched", true}},
       nullptr},
      {"passing visual false", true, {{"visualQualificationPassed", false}}, kInvalid},
      {"failing visual false", false, {{"visualQualificationPassed", false}}, nullptr},
      {"observation not an object", true, Json::array({true}), kInvalid},
      {"observation null", false, nullptr, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto evidence = evidence_of(c.verified, c.observed);
    if (c.error == nullptr) {
      EXPECT_TRUE(evidence.has_value()) << evidence.error();
    } else {
      EXPECT_EQ(evidence.error(), c.error);
    }
  }
}

TEST(SemanticEvidence, ValidateRulesOnStoredEvidence) {
  using Mutation = std::function<void(SemanticPostconditionEvidence&)>;
  struct Case {
    const char* name;
    bool start_passing;
    Mutation mutate;
    const char* error;  // nullptr: accepted
  };
  const std::string upper_digest = [] {
    std::string text(test::kExpectationDigest);
    text[text.find_first_of("abcdef")] = 'A';
    return text;
  }();
  auto details = [](std::size_t count) {
    return std::vector<PostconditionFailureDetail>(count, {"check_failed", std::nullopt});
  };
  const std::vector<Case> cases = {
      {"schema 2", true, [](auto& e) { e.schema_version = 2; }, kInvalid},
      {"digest upper case", true, [&](auto& e) { e.expectation_digest = upper_digest; }, kInvalid},
      {"digest 63", true, [](auto& e) { e.expectation_digest.pop_back(); }, kInvalid},
      {"digest 65", true, [](auto& e) { e.expectation_digest += "0"; }, kInvalid},
      {"expected not object", true, [](auto& e) { e.expected = "x"; }, kInvalid},
      {"passed without verified", true, [](auto& e) { e.verified = false; }, kInvalid},
      {"passing with a failure", true, [&](auto& e) { e.failures = details(1); }, kInvalid},
      {"failing without failures", false, [](auto& e) { e.failures.clear(); }, kInvalid},
      {"32 failures", false, [&](auto& e) { e.failures = details(32); }, nullptr},
      {"33 failures", false, [&](auto& e) { e.failures = details(33); }, kInvalid},
      {"code of 512 bytes", false,
       [](auto& e) {
         e.failures = {{std::string(512, 'c'), std::nullopt}};
       },
       nullptr},
      {"code of 513 bytes", false,
       [](auto& e) {
         e.failures = {{std::string(513, 'c'), std::nullopt}};
       },
       kDetailInvalid},
      {"field of spaces", false,
       [](auto& e) {
         e.failures = {{"c", "   "}};
       },
       kDetailInvalid},
      {"field with a line feed", false,
       [](auto& e) {
         e.failures = {{"c", "a\nb"}};
       },
       kDetailInvalid},
      {"verifier id of 256 bytes with spaces", true,
       [](auto& e) { e.verifier_id = " " + std::string(254, 'v') + " "; }, nullptr},
      {"verifier id of 257 bytes", true, [](auto& e) { e.verifier_id = std::string(257, 'v'); },
       kInvalid},
      {"verifier id of white space", true, [](auto& e) { e.verifier_id = " \u3000 "; }, kInvalid},
      {"verifier id with U+0085", true, [](auto& e) { e.verifier_id = "v\u0085"; }, kInvalid},
      {"verifier id with a tab", true, [](auto& e) { e.verifier_id = "v\tw"; }, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SemanticPostconditionEvidence evidence = c.start_passing ? passing() : failing();
    c.mutate(evidence);
    if (c.error == nullptr) {
      EXPECT_TRUE(evidence.validate().has_value()) << evidence.validate().error();
    } else {
      EXPECT_EQ(evidence.validate().error(), c.error);
      EXPECT_EQ(evidence.digest().error(), c.error);
    }
  }
}

TEST(SemanticEvidence, CanonicalBytesAreBoundedAt65536) {
  Json observed = {{"pad", ""}};
  const std::size_t base = canonical_json_bytes(evidence_of(true, observed).value()).size();
  observed["pad"] = std::string(kMaxPostconditionCanonicalBytes - base, 'x');
  const auto at_bound = evidence_of(true, observed);
  ASSERT_TRUE(at_bound.has_value()) << at_bound.error();
  EXPECT_EQ(canonical_json_bytes(*at_bound).size(), kMaxPostconditionCanonicalBytes);

  observed["pad"] = std::string(kMaxPostconditionCanonicalBytes - base + 1, 'x');
  EXPECT_EQ(evidence_of(true, observed).error(), "postcondition evidence exceeds its safe bound");
}

TEST(SemanticEvidence, DigestIgnoresMemberOrderButNotAbsentVersusFalse) {
  Json forward = Json::object();
  forward["a"] = 1;
  forward["b"] = 2;
  Json backward = Json::object();
  backward["b"] = 2;
  backward["a"] = 1;
  EXPECT_EQ(evidence_of(true, forward)->digest().value(),
            evidence_of(true, backward)->digest().value());

  Json with_false = forward;
  with_false["visualQualificationPassed"] = false;
  EXPECT_NE(evidence_of(false, forward)->digest().value(),
            evidence_of(false, with_false)->digest().value());
}

TEST(SemanticEvidenceReading, RoundTripsThroughItsJsonForm) {
  const SemanticPostconditionEvidence evidence = failing();
  const Json json = evidence.to_json_value();
  EXPECT_EQ(json.begin().key(), "schemaVersion");
  EXPECT_EQ(json.size(), 12u);
  const auto read = SemanticPostconditionEvidence::from_json_value(json);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->digest().value(), test::kFailedEvidenceDigest);
}

TEST(SemanticEvidenceReading, VerifiedMissingReadsAsFalseAndNullFlagsAsAbsent) {
  Json json = failing().to_json_value();
  json.erase("verified");
  json["artifactCreated"] = nullptr;
  const auto read = SemanticPostconditionEvidence::from_json_value(json);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_FALSE(read->verified);
  EXPECT_EQ(read->artifact_created, std::nullopt);
  EXPECT_TRUE(read->validate().has_value());

  Json passed = passing().to_json_value();
  passed.erase("verified");
  EXPECT_EQ(SemanticPostconditionEvidence::from_json_value(passed)->validate().error(), kInvalid);
}

TEST(SemanticEvidenceReading, RefusesWhatTheRulesRefuse) {
  const Json base = passing().to_json_value();
  std::vector<Json> refused;
  refused.push_back(base);
  refused.back()["verified"] = nullptr;
  refused.push_back(base);
  refused.back()["extra"] = 1;
  refused.push_back(base);
  refused.back().erase("failures");
  refused.push_back(base);
  refused.back().erase("expected");
  refused.push_back(base);
  refused.back()["failures"] = Json::array({Json{{"code", "c"}, {"other", 1}}});
  refused.push_back(base);
  refused.back()["passed"] = "true";
  refused.push_back(Json("evidence"));
  for (const Json& json : refused) {
    EXPECT_FALSE(SemanticPostconditionEvidence::from_json_value(json).has_value());
  }
  // "expected" and "observed" read whatever they hold; validation then refuses non-objects.
  Json null_expected = base;
  null_expected["expected"] = nullptr;
  const auto read = SemanticPostconditionEvidence::from_json_value(null_expected);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->validate().error(), kInvalid);
}

}  // namespace
}  // namespace vask::execution::postconditions
