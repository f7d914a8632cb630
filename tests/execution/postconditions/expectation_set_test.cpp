#include "execution/postconditions/expectation_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postcondition_fixture.hpp"

namespace vask::execution::postconditions {
namespace {

using foundation::Json;
using routing::SemanticPostcondition;
using enum routing::SemanticPostcondition;

PostconditionResult<PostconditionExpectationSet> make_set(std::vector<SemanticPostcondition> checks,
                                                          Json expected = Json::object()) {
  return PostconditionExpectationSet::make("files.write.postcondition.v1", "files.write",
                                           std::move(checks), std::move(expected));
}

TEST(PostconditionExpectationSet, CanonicalTextAndDigestMatchTheGoldenVector) {
  const PostconditionExpectationSet set = test::runtime_status_expectations();
  EXPECT_EQ(canonical_json_bytes(set), test::kExpectationText);
  EXPECT_EQ(set.digest().value(), test::kExpectationDigest);
}

TEST(PostconditionExpectationSet, MakeOrdersChecksByPositionAndDropsRepeats) {
  struct Case {
    std::vector<SemanticPostcondition> given;
    std::vector<SemanticPostcondition> kept;
  };
  const std::vector<Case> cases = {
      {{}, {required_capabilities_preserved}},
      {{office_artifact_verified, exact_filename_bound, office_artifact_verified},
       {exact_filename_bound, office_artifact_verified}},
      // Position order, not alphabetical.
      {{presented_selection_persisted, research_coverage_verified},
       {research_coverage_verified, presented_selection_persisted}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_set(c.given).value().required_checks, c.kept);
  }
}

TEST(PostconditionExpectationSet, DigestIgnoresTheOrderAndRepeatsOfChecks) {
  const std::string once =
      make_set({exact_filename_bound, requested_count_disclosed})->digest().value();
  const std::string again =
      make_set({requested_count_disclosed, exact_filename_bound, requested_count_disclosed})
          ->digest()
          .value();
  EXPECT_EQ(once, again);
  EXPECT_NE(once, make_set({exact_filename_bound})->digest().value());
}

TEST(PostconditionExpectationSet, IdentityRules) {
  struct Case {
    std::string id;
    bool accepted;
  };
  std::string two_byte_128;
  for (int i = 0; i < 128; ++i) two_byte_128 += "\u00e9";
  const std::vector<Case> cases = {
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {two_byte_128, true},
      {two_byte_128 + "\u00e9", false},
      {"   ", false},
      {"\u00a0\u00a0", false},
      {" files.write ", true},
      {"files\u00a0write", true},
      {"files\twrite", false},
      {"files\x7fwrite", false},
      {"files\u0085write", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto by_verifier =
        PostconditionExpectationSet::make(c.id, "files.write", {}, Json::object());
    const auto by_capability =
        PostconditionExpectationSet::make("files.write.postcondition.v1", c.id, {}, Json::object());
    EXPECT_EQ(by_verifier.has_value(), c.accepted);
    EXPECT_EQ(by_capability.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(by_verifier.error(), "postcondition expectation identity is invalid");
      EXPECT_EQ(by_capability.error(), "postcondition expectation identity is invalid");
    }
  }
}

TEST(PostconditionExpectationSet, ExpectedMustBeAnObject) {
  for (const Json& expected : {Json::array(), Json("text"), Json(nullptr), Json(1)}) {
    EXPECT_EQ(make_set({}, expected).error(), "postcondition expectation set is invalid");
  }
}

TEST(PostconditionExpectationSet, ValidateReportsTheFirstBrokenRule) {
  PostconditionExpectationSet set = make_set({exact_filename_bound}).value();

  PostconditionExpectationSet unsorted = set;
  unsorted.required_checks = {office_artifact_verified, exact_filename_bound};
  EXPECT_EQ(unsorted.validate().error(), "postcondition expectation set is invalid");
  unsorted.required_checks = {exact_filename_bound, exact_filename_bound};
  EXPECT_EQ(unsorted.validate().error(), "postcondition expectation set is invalid");
  unsorted.required_checks.clear();
  EXPECT_EQ(unsorted.digest().error(), "postcondition expectation set is invalid");

  // The version is checked before the identities, the identities before the checks.
  PostconditionExpectationSet broken = unsorted;
  broken.verifier_id = " ";
  EXPECT_EQ(broken.validate().error(), "postcondition expectation identity is invalid");
  broken.schema_version = 2;
  EXPECT_EQ(broken.digest().error(), "postcondition expectation schema is unsupported");
}

TEST(PostconditionExpectationSet, CanonicalTextIsBoundedAt65536Bytes) {
  Json expected = {{"pad", ""}};
  const std::size_t base = canonical_json_bytes(make_set({}, expected).value()).size();
  expected["pad"] = std::string(kMaxPostconditionCanonicalBytes - base, 'x');
  const auto at_bound = make_set({}, expected);
  ASSERT_TRUE(at_bound.has_value()) << at_bound.error();
  EXPECT_EQ(canonical_json_bytes(*at_bound).size(), kMaxPostconditionCanonicalBytes);

  expected["pad"] = std::string(kMaxPostconditionCanonicalBytes - base + 1, 'x');
  EXPECT_EQ(make_set({}, expected).error(), "postcondition expectation set exceeds its safe bound");
}

TEST(PostconditionExpectationSet, CanonicalTextSortsNamesByBytesAtEveryDepth) {
  Json element = Json::object();
  element["z"] = 1;
  element["y"] = 2;
  Json expected = Json::object();
  expected["b"] = true;
  expected["\u00e9"] = 0;
  expected["ab"] = 0;
  expected["a"] = Json::array({element, 1.0});
  expected["Z"] = nullptr;
  const std::string text = canonical_json_bytes(make_set({}, expected).value());
  EXPECT_NE(text.find(R"("expected":{"Z":null,"a":[{"y":2,"z":1},1.0],"ab":0,"b":true,")"
                      "\u00e9"
                      R"(":0},"requiredChecks")"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vask::execution::postconditions
