#include "turns/tool_proposals/workbook_arguments.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr const char* kNoFileRequest = "Make me a budget workbook";

// The canonical workbook as compact JSON, or the error's code and capability; checks that a
// second pass agrees, that the typed reader takes it, and the shape of every row id.
std::string normalized_workbook(const Json& input, std::string_view request = kNoFileRequest) {
  const auto workbook = normalize_xlsx_model_arguments(input, request);
  if (!workbook) {
    std::string code(workbook.error().diagnostic_code());
    if (!workbook.error().capability_id.empty()) code += ":" + workbook.error().capability_id;
    return code;
  }
  const std::string once = foundation::write_compact_json(*workbook);
  const auto again = normalize_xlsx_model_arguments(*workbook, request);
  EXPECT_TRUE(again.has_value()) << once;
  if (again) EXPECT_EQ(foundation::write_compact_json(*again), once);
  EXPECT_TRUE(from_arguments<execution::compilers::FinancialXlsxExportRequest>(*workbook))
      << once;
  const std::regex shape("^([a-z][a-z0-9]*|row_[0-9][a-z0-9]*)(_[a-z0-9]+)*$");
  for (const Json& id : (*workbook)["rowIds"]) {
    EXPECT_TRUE(std::regex_match(id.get<std::string>(), shape)) << id;
  }
  return once;
}

std::string normalized_workbook_text(std::string_view input) {
  return normalized_workbook(*foundation::read_json(input));
}

constexpr const char* kBudget =
    R"j({"sheetName":"Budget","headers":["Item",{"label":"Cost","format":"number"}],)j"
    R"j("rows":[["Rent",1200],["Food",300]],"rowIds":["rent","food"],"formulas":[],"note":null,)j"
    R"j("openAfterCreate":false,"additionalSheets":[]})j";

TEST(WorkbookArgumentsTest, ShapesGiveGoldenBytesOrCodes) {
  const std::string sheet = R"j({"sheetName":"Budget","rows":[["Item","Cost"],["Rent",1200],)j"
                            R"j(["Food",300]]})j";
  std::string five_layers = sheet;
  for (int i = 0; i < 5; ++i) five_layers = R"j({"arguments":)j" + five_layers + "}";
  const Json as_text = Json(sheet);
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {sheet, kBudget},
      {foundation::write_compact_json(as_text), kBudget},
      {five_layers, kBudget},
      {R"j({"capabilityId":"deliverables.export_financial_xlsx","arguments":)j" + sheet + "}",
       kBudget},
      {R"j({"capabilityId":7,"arguments":)j" + sheet + "}", kBudget},
      {R"j({"proposals":[{"capabilityId":"deliverables.export_financial_xlsx","arguments":)j" +
           sheet + "}]}",
       kBudget},
      {R"j({"workbook":{"Budget":{"items":[{"item":"Rent","cost":1200},{"ITEM":"Food",)j"
       R"j("Cost":300}]}}})j",
       kBudget},
      {R"j({"sheetName":"Budget","data":{"Item":["Rent","Food"],"cost":[1200,300]}})j",
       R"j({"sheetName":"Budget","headers":["Item",{"label":"Cost","format":"number"}],)j"
       R"j("rows":[["Rent",1200],["Food",300]],"rowIds":["rent","food"],"formulas":[],)j"
       R"j("note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"sheet_name":"Budget","Rent":1200,"Food":300,"total":1500})j",
       R"j({"sheetName":"Budget","headers":["Key",{"label":"Value","format":"number"}],)j"
       R"j("rows":[["Rent",1200],["Food",300]],"rowIds":["rent","food"],"formulas":[],)j"
       R"j("note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"capabilityId":"files.read","arguments":)j" + sheet + "}",
       "capability_not_accepted:files.read"},
      {R"j({"proposals":[{"arguments":)j" + sheet + "}]}", "capability_not_accepted:missing"},
      {R"j({"proposals":[{"capabilityId":"a","arguments":{}},{"capabilityId":"b"}]})j",
       "invalid_arguments"},
      {R"j("not json")j", "invalid_arguments"},
      {"null", "invalid_arguments"},
      {R"j({"sheetName":"Budget"})j", "invalid_arguments"},
      {R"j({"headers":["Item","Cost"],"rows":[["Rent"]]})j", "invalid_arguments"},
      {R"j({"headers":["Item","Cost"],"rows":[["Rent",1]],"openAfterCreate":1})j",
       "invalid_arguments"},
      {R"j({"headers":["Item","Cost"],"rows":[["Rent",1]],"formulas":[{"label":"T",)j"
       R"j("excelFormula":"=B2"}]})j",
       "invalid_arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_workbook_text(c.input), c.expected) << c.input;
}

TEST(WorkbookArgumentsTest, CalculationsOverTenRowsGiveGoldenBytesOrCodes) {
  std::string rows;
  for (int i = 1; i <= 10; ++i) {
    rows += R"j(["Item )j" + std::to_string(i) + R"j(", ")j" + "$" + std::to_string(i * 100) +
            R"j(", "(12%)"],)j";
  }
  rows.pop_back();
  const std::string sheet = R"j({"sheetName":"Costs","headers":[{"label":"Item","format":"text"},)j"
                            R"j({"label":"Cost","format":"currency"},{"label":"Change","format":"text"}],"rows":[)j" +
                            rows + R"j(],"formulas":)j";
  struct Case {
    const char* formulas;
    const char* expected;  // the compact normalised formulas, or the error code
  };
  const Case cases[] = {
      {R"j([{"rowId":"total","label":"Total","kind":"sum","column":"C2:C11","references":null,)j"
       R"j("percentage":null}])j",
       "invalid_arguments"},  // C is the Change column, a text column
      {R"j([{"rowId":"total","label":"Total","kind":"sum","column":"B2:B11"}])j",
       R"j([{"rowId":"total","label":"Total","calculation":{"type":"aggregate","function":"sum",)j"
       R"j("column":"Cost","sourceRowIds":["item_1","item_2","item_3","item_4","item_5",)j"
       R"j("item_6","item_7","item_8","item_9","item_10"]}}])j"},
      {R"j([{"rowId":"total","label":"Total","kind":"sum","column":"B2:B10"}])j",
       "invalid_arguments"},
      {R"j([{"rowId":"t","label":"T","kind":"total_of","column":"Cost","references":["nope"]}])j",
       "invalid_arguments"},
      {R"j([{"rowId":"h","label":"Housing","kind":"sum","column":"Cost",)j"
       R"j("references":["Housing"]}])j",
       "invalid_arguments"},
      {R"j([{"rowId":"t","label":"T","kind":"sum","column":"Cost","excelFormula":"=B2"}])j",
       "invalid_arguments"},
  };
  for (const Case& c : cases) {
    const std::string result = normalized_workbook_text(sheet + c.formulas + "}");
    if (std::string_view(c.expected) == "invalid_arguments") {
      EXPECT_EQ(result, c.expected) << c.formulas;
    } else {
      ASSERT_NE(result, "invalid_arguments") << c.formulas;
      const Json workbook = *foundation::read_json(result);
      EXPECT_EQ(foundation::write_compact_json(workbook["formulas"]), c.expected);
      EXPECT_EQ(workbook["rows"][0], Json::array({"Item 1", 100.0, -0.12}));
    }
  }
}

TEST(WorkbookArgumentsTest, HousingOverThreeRowsIsNotEveryRow) {
  const std::string result = normalized_workbook_text(
      R"j({"headers":["Item",{"label":"Cost","format":"currency"}],"rows":[["Rent",1],)j"
      R"j(["Mortgage",2],["Insurance",3]],"formulas":[{"rowId":"housing","label":"Housing",)j"
      R"j("kind":"sum","column":"Cost","references":["Housing","Shelter","Home"]}]})j");
  EXPECT_EQ(result, "invalid_arguments");
  const std::string named = normalized_workbook_text(
      R"j({"headers":["Item",{"label":"Cost","format":"currency"}],"rows":[["Rent",1],)j"
      R"j(["Mortgage",2],["Insurance",3]],"formulas":[{"rowId":"housing","label":"Housing",)j"
      R"j("kind":"sum","column":"Cost","references":["Insurance","Rent","Mortgage"]}]})j");
  EXPECT_EQ(foundation::write_compact_json((*foundation::read_json(named))["formulas"][0]
                                               ["calculation"]["sourceRowIds"]),
            R"j(["insurance","rent","mortgage"])j");
}

TEST(WorkbookArgumentsTest, SixThousandRowsAreRefused) {
  Json rows = Json::array();
  for (int i = 0; i < 6000; ++i) rows.push_back(Json::array({"r" + std::to_string(i), i}));
  EXPECT_EQ(normalized_workbook(Json{{"headers", {"Item", "Cost"}}, {"rows", rows}}),
            "invalid_arguments");
}

TEST(WorkbookArgumentsTest, TheRequestedFileNameWins) {
  const Json workbook = *foundation::read_json(kBudget);
  struct Case {
    const char* request;
    const char* model_name;  // nullptr: none
    const char* expected;
  };
  const Case cases[] = {
      {"Save it as Q3 Plan.xlsx please", "Other.xlsx", "Plan.xlsx"},
      {"Save it as plan.xlsx please", "Other.xlsx", "plan.xlsx"},
      {"Save it as plan.xlsx please", nullptr, "plan.xlsx"},
      {"Either a.xlsx or b.xlsx", "Other.xlsx", "Other.xlsx"},
      {"Use .xlsx format", "Other.xlsx", "Other.xlsx"},
  };
  for (const Case& c : cases) {
    Json input = workbook;
    if (c.model_name) input["outputFilename"] = c.model_name;
    const Json result = *foundation::read_json(normalized_workbook(input, c.request));
    EXPECT_EQ(result["outputFilename"], c.expected) << c.request;
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
