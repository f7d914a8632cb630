#include "routing/internal/value_rules.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/turn_plan_error.hpp"

namespace vask::routing {
namespace {

TEST(ValueRulesTest, MachineValues) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {std::string(256, 'm'), true}, {std::string(257, 'm'), false}, {"", false},
      {"a b", false},                {"a\tb", false},                 {"a\xE3\x80\x80" "b", false},
      {"a\xC2\x85", false},          {"files.read", true},
  };
  for (const Case& test : cases) EXPECT_EQ(is_machine_value(test.text), test.valid) << test.text;
}

TEST(ValueRulesTest, CanonicalLists) {
  struct Case {
    std::vector<std::string> list;
    bool canonical;
  };
  const Case cases[] = {
      {{"a", "b"}, true}, {{"b", "a"}, false}, {{"a", "a"}, false}, {{"   "}, false}, {{}, true},
  };
  for (const Case& test : cases) EXPECT_EQ(is_canonical_string_list(test.list), test.canonical);
}

TEST(ValueRulesTest, SplitsAtRunsOfUnicodeWhiteSpace) {
  EXPECT_EQ(split_at_white_space("  one\t\ntwo\xE2\x80\x83three "),
            (std::vector<std::string_view>{"one", "two", "three"}));
  EXPECT_TRUE(split_at_white_space(" \n ").empty());
}

TEST(ValueRulesTest, PlanErrorsCarryTheirSubject) {
  EXPECT_EQ(turn_plan_error(TurnPlanErrorKind::capability_unavailable, "files.read").message,
            "the accepted capability is unavailable: files.read");
  EXPECT_EQ(turn_plan_error(TurnPlanErrorKind::capability_unavailable).code,
            "turn_plan_capability_unavailable");
}

}  // namespace
}  // namespace vask::routing
