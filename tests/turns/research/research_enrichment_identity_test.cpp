#include "turns/research/research_enrichment_identity.hpp"

#include <gtest/gtest.h>

namespace vask::turns::runtime {
namespace {

using foundation::Json;

TEST(StableResearchEnrichmentIdentity, IsThePrefixedDigestOfTheIdentityRecord) {
  std::set<std::string, std::less<>> taken = {"q1"};
  Json payload = Json::object();
  payload["query"] = "cafe prices lyon";
  payload["propositionId"] = "p1";
  const auto id = stable_research_enrichment_identity(
      "repair_query_", "plan-1", "query_coverage_repair", payload, taken,
      "research_enrichment_query_stable_identity_mismatch");
  // sha256sum of the compact record written by hand.
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, "repair_query_c18d01a1d92ddb01a2d47217aff601dddd8a52832e72efba1b4af6b15d864cfc");
  EXPECT_TRUE(taken.contains(*id));
}

TEST(StableResearchEnrichmentIdentity, TheSameRecordTwiceFailsWithTheCallersCode) {
  std::set<std::string, std::less<>> taken;
  const Json payload = {{"name", "Cafe One"}};
  ASSERT_TRUE(stable_research_enrichment_identity("candidate_", "plan-1", "candidate", payload,
                                                  taken, "mismatch")
                  .has_value());
  const auto again = stable_research_enrichment_identity("candidate_", "plan-1", "candidate",
                                                         payload, taken, "mismatch");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "mismatch");
  EXPECT_EQ(taken.size(), 1u);
  // Another plan gives another id.
  EXPECT_TRUE(stable_research_enrichment_identity("candidate_", "plan-2", "candidate", payload,
                                                  taken, "mismatch")
                  .has_value());
}

}  // namespace
}  // namespace vask::turns::runtime
