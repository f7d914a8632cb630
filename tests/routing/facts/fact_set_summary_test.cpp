#include "routing/facts/fact_set_summary.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fact_fixtures.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::routing::facts {
namespace {

TrustedFactSet three_fact_set() {
  const std::string prompt = "Compare Cafe Nord and Cafe Sud";
  TrustedUserFactProposal nord{"user:nord", "cafe", "string", "Cafe Nord", "Cafe Nord", {}, {}, {}};
  TrustedUserFactProposal sud{"user:sud", "cafe", "string", "Cafe Sud", "Cafe Sud", {}, {}, {}};
  auto set = TrustedFactSet::make(
      "session_1", "turn_1", 1700000000000,
      {*TrustedFact::verified_user_proposal("turn_1", prompt, nord),
       *TrustedFact::verified_user_proposal("turn_1", prompt, sud),
       *TrustedFact::verified_public_result_evidence("turn_1", fixtures::result_evidence())});
  EXPECT_TRUE(set) << set.error().message();
  return *set;
}

std::string stored_json(const TrustedFactSet& set) {
  return foundation::write_compact_json(foundation::write_json_value(set));
}

TEST(FactSetSummaryTest, CountsKindsWithoutAnyFactText) {
  const TrustedFactSet set = three_fact_set();
  const auto summary = summarize_stored_fact_set(stored_json(set), *set.digest());
  ASSERT_TRUE(summary) << summary.error().diagnostic;
  EXPECT_EQ(summary->fact_set_digest, *set.digest());
  EXPECT_EQ(summary->fact_count, 3u);
  using Counts = std::map<std::string, std::uint64_t>;
  EXPECT_EQ(summary->value_type_counts, (Counts{{"public_result_evidence", 1}, {"string", 2}}));
  EXPECT_EQ(summary->source_kind_counts, (Counts{{"public_evidence", 1}, {"user_prompt", 2}}));
  EXPECT_EQ(summary->verification_counts,
            (Counts{{"verified_public_evidence", 1}, {"verified_user_span", 2}}));
  EXPECT_EQ(summary->prompt_span_count, 2u);
}

TEST(FactSetSummaryTest, RefusesUnreadableInvalidOrMismatchedSets) {
  const TrustedFactSet set = three_fact_set();
  const std::string digest = *set.digest();
  foundation::Json without_facts = foundation::write_json_value(set);
  without_facts.erase("facts");
  TrustedFactSet reordered = set;
  std::swap(reordered.facts[0], reordered.facts[1]);

  struct Case {
    std::string name;
    std::string json;
    std::string stored_digest;
    data::NativeDataError expected;
  };
  const std::vector<Case> cases = {
      {"altered digest column", stored_json(set), std::string(64, '0'),
       data::NativeDataError::make("data_invalid_trusted_facts",
                                   "trusted fact set digest failed diagnostic reopening")},
      {"facts out of order", stored_json(reordered), digest,
       data::NativeDataError::make("data_invalid_trusted_facts",
                                   "trusted facts are not canonical")},
      {"no facts member", foundation::write_compact_json(without_facts), digest,
       data::NativeDataError::field(
           "data_corrupt", "trusted_fact_set", "fact_set",
           "persisted trusted_fact_set.fact_set has an unsupported value")},
  };
  for (const Case& c : cases) {
    const auto summary = summarize_stored_fact_set(c.json, c.stored_digest);
    ASSERT_FALSE(summary) << c.name;
    EXPECT_EQ(summary.error(), c.expected) << c.name;
  }

  const auto not_json = summarize_stored_fact_set("{\"facts\":", digest);
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().code, "data_corrupt");
  EXPECT_EQ(not_json.error().entity_kind, "trusted_fact_set");
  EXPECT_EQ(not_json.error().field_name, "fact_set");
}

}  // namespace
}  // namespace vask::routing::facts
