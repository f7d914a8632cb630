#include "turns/selection/request_facts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

struct ProposedFact {
  std::string field_id;
  std::string value;
};

std::vector<ProposedFact> facts_of(std::string_view request) {
  std::vector<ProposedFact> out;
  for (const auto& fact : verified_decimal_user_facts("turn-1", request)) {
    const Json value = foundation::write_json_value(fact.value);
    out.push_back({fact.field_id, value.value("value", std::string("?"))});
    EXPECT_EQ(fact.subject_id, "user:" + fact.field_id);
  }
  return out;
}

std::vector<std::string> keys_of(std::string_view request) {
  std::vector<std::string> keys;
  for (const auto& fact : facts_of(request)) keys.push_back(fact.field_id);
  return keys;
}

struct KeyCase {
  const char* request;
  std::vector<std::string> keys;
};

TEST(DecimalUserFacts, KeysComeFromTheWordsBeforeEachNumber) {
  const std::vector<KeyCase> cases = {
      {"Revenue was 1,234.50 in Q3", {"revenue_was"}},
      // The second number's text also occurs inside the first; its label runs to its own place.
      {"Revenue 1,234.50 and cost 234.50", {"revenue", "revenue_1_234_50_and_cost"}},
      {"Note: the rate is 3.5%; the fee is 1,200.", {"the_rate_is", "the_fee_is"}},
      {"Budget: 2.5 million", {}},
      {"In 2024 we grew", {}},
      {"v 1.5", {}},
      {"Gr\u00F6\u00DFe 1.5", {"gr_e"}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(keys_of(c.request), c.keys) << c.request;
  }
}

TEST(DecimalUserFacts, ValueDropsGroupSeparatorsAndTrailingPunctuation) {
  const auto facts = facts_of("Note: the rate is 3.5%; the fee is 1,200.");
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0].value, "3.5");
  EXPECT_EQ(facts[1].value, "1200");
}

TEST(DecimalUserFacts, AtMostTwelveInTextOrder) {
  std::string request;
  for (int i = 0; i < 14; ++i) request += "item" + std::string(1, char('a' + i)) + " 1.5;";
  const auto keys = keys_of(request);
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(keys.front(), "itema");
  EXPECT_EQ(keys.back(), "iteml");
}

TEST(DecimalUserFacts, LongLabelIsCutToTheKeyBound) {
  const auto keys = keys_of(std::string(200, 'x') + " 2.5");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], std::string(120, 'x'));
}

TEST(SelectionContractFacts, ReplacesInPlaceOrAppends) {
  Json contract = Json::object({{"contract", "c"}, {"trustedFacts", 1}, {"task", "t"}});
  ASSERT_TRUE(set_capability_selection_facts(contract, {Json::object({{"factId", "f"}})}));
  EXPECT_EQ(foundation::write_compact_json(contract),
            R"({"contract":"c","trustedFacts":[{"factId":"f"}],"task":"t"})");
  Json bare = Json::object({{"contract", "c"}});
  ASSERT_TRUE(set_capability_selection_facts(bare, {}));
  EXPECT_EQ(foundation::write_compact_json(bare), R"({"contract":"c","trustedFacts":[]})");
  Json array = Json::array();
  EXPECT_EQ(set_capability_selection_facts(array, {}).error(),
            "the selector contract is not an object");
  EXPECT_EQ(array, Json::array());
}

TEST(SelectorOutputShape, ProseIsNotJsonAndEveryProbeIsAbsent) {
  const Json shape = selector_output_shape("hello");
  EXPECT_EQ(shape["validJson"], false);
  EXPECT_TRUE(shape["rootFieldCount"].is_null());
  ASSERT_EQ(shape["fields"].size(), 15u);
  for (const auto& [pointer, type] : shape["fields"].items()) EXPECT_EQ(type, "absent") << pointer;
}

TEST(SelectorOutputShape, DescribesTypesWithoutCopyingContent) {
  const Json shape = selector_output_shape(
      R"(Sure: {"finalResponse":"secret words","initialArguments":{"limit":5,"query":null},
         "evidencePlan":[1]} thanks)");
  EXPECT_EQ(shape["validJson"], true);
  EXPECT_EQ(shape["rootFieldCount"], 3);
  EXPECT_EQ(shape["fields"]["/finalResponse"], "string");
  EXPECT_EQ(shape["fields"]["/initialArguments/limit"], "number");
  EXPECT_EQ(shape["fields"]["/initialArguments/query"], "null");
  EXPECT_EQ(shape["fields"]["/evidencePlan"], "array");
  EXPECT_EQ(shape["fields"]["/evidencePlan/evidenceAuthority"], "absent");
  EXPECT_EQ(foundation::write_compact_json(shape).find("secret"), std::string::npos);

  const Json array_shape = selector_output_shape("[1,2]");
  EXPECT_EQ(array_shape["validJson"], true);
  EXPECT_TRUE(array_shape["rootFieldCount"].is_null());
}

}  // namespace
}  // namespace vask::turns::selection
