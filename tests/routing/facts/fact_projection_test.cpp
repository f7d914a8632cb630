#include "routing/facts/fact_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::routing::facts {
namespace {

TEST(FactProjectionTest, ShowsIdentifiersAndValueInTheGivenOrderWithoutProvenance) {
  TrustedUserFactProposal rent{"user:rent", "rent", "decimal", "1200", "rent 1,200", {}, {}, {}};
  const auto prompt = TrustedFact::verified_user_prompt("turn_1", "My rent 1,200");
  const auto quoted = TrustedFact::verified_user_proposal("turn_1", "My rent 1,200", rent);
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(quoted);

  const std::vector<TrustedFact> facts = {*quoted, *prompt};
  EXPECT_EQ(foundation::write_compact_json(project_facts_for_model(facts)),
            R"([{"factId":")" + quoted->fact_id +
                R"(","subjectId":"user:rent","fieldId":"rent","value":{"type":"decimal",)"
                R"("value":"1200"}},{"factId":")" +
                prompt->fact_id +
                R"(","subjectId":"turn:turn_1","fieldId":"user_prompt","value":)"
                R"({"type":"string","value":"My rent 1,200"}}])");
}

}  // namespace
}  // namespace vask::routing::facts
