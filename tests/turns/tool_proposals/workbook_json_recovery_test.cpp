#include "turns/tool_proposals/workbook_json_recovery.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

std::string recovered(std::string_view answer) {
  const auto value = bounded_xlsx_json_value(answer);
  return value ? foundation::write_compact_json(*value) : "nothing";
}

TEST(WorkbookJsonRecoveryTest, AnswersGiveTheirStructureOrNothing) {
  struct Case {
    std::string answer;
    const char* expected;
  };
  const Case cases[] = {
      {R"j(Here: "rows": [[1,2]], "formulas": [] and that is all)j",
       R"j({"rows":[[1,2]],"formulas":[]})j"},
      {R"j("rows": [[1,2]])j", "[[1,2]]"},
      {"\"sheetName\": \"Q3\nBudget\" \"headers\": [\"A\",\"B\"] \"rows\": [[1,2]]",
       R"j({"sheetName":"Q3\nBudget","headers":["A","B"],"rows":[[1,2]]})j"},
      {R"j(The "rows": [[9]] are first. "headers": ["A"], "rows": [[1]])j",
       R"j({"headers":["A"],"rows":[[9]]})j"},
      {R"j("rows" [[1]] "headers": ["A"])j", R"j({"headers":["A"],"rows":["A"]})j"},
      {R"j("headers": ["A","B"], "rows": [[1,2],])j", R"j({"headers":["A","B"],"rows":[[1,2]]})j"},
      {R"j("headers": ["A"], "rows": [[1]], "openAfterCreate": tru)j",
       R"j({"headers":["A"],"rows":[[1]]})j"},
      {R"j("sheetName": "The "Best" Sheet", "headers": ["A"], "rows": [[1]])j",
       R"j({"sheetName":"The \"Best\" Sheet","headers":["A"],"rows":[[1]]})j"},
      {R"j("sheetName": "One", "sheetName": "Two", "headers": ["A"], "rows": [[1]])j",
       R"j({"sheetName":"One","headers":["A"],"rows":[[1]]})j"},
      {R"j({"proposals": [{"capabilityId": "x", "arguments": {"rows": [[1]], "headers": []}}]})j",
       R"j({"proposals":[{"capabilityId":"x","arguments":{"rows":[[1]],"headers":[]}}]})j"},
      {"```json\n{\"headers\": [\"A\"], \"rows\": [[1]],}\n```",
       R"j({"headers":["A"],"rows":[[1]]})j"},
      {R"j(Sure! {"headers": ["A"], "rows": [[1],]} Hope it helps.)j",
       R"j({"headers":["A"],"rows":[[1]]})j"},
      {R"j(The "rows": [[1,2] and no more)j", "[1,2]"},
      {"42", "nothing"},
      {"", "nothing"},
      {"[1,2", "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(recovered(c.answer), c.expected) << c.answer;
}

TEST(WorkbookJsonRecoveryTest, OverlongAnswersGiveNothing) {
  std::string answer = R"j({"headers":["A"],"rows":[[")j";
  answer += std::string(131073 - answer.size() - 4, 'x') + R"j("]]})j";
  ASSERT_EQ(answer.size(), 131073u);
  EXPECT_EQ(recovered(answer), "nothing");
  answer.erase(30, 1);
  EXPECT_NE(recovered(answer), "nothing");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
