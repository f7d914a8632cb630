#include "turns/tool_proposals/workbook_formulas.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

// Item (text), Revenue (currency), Units (no format) over rows a, b, c.
const std::vector<XlsxHeader> kFormulaHeaders{{"Item", "Item", std::nullopt},
                                              {"Revenue", "Revenue", "currency"},
                                              {"Units", "Units", std::nullopt}};
const XlsxRowIdentities kFormulaRows{{"a", "b", "c"}, {"alpha", "beta", "gamma"}};

// The normalised formulas as compact JSON, or the error code.
std::string normalized_formulas(std::string_view input) {
  Json formulas = *foundation::read_json(input);
  const auto status = normalize_xlsx_formulas(formulas, kFormulaHeaders, kFormulaRows);
  if (!status) return std::string(status.error().diagnostic_code());
  Json again = formulas;
  EXPECT_TRUE(normalize_xlsx_formulas(again, kFormulaHeaders, kFormulaRows).has_value());
  EXPECT_EQ(again, formulas) << "not idempotent: " << input;
  return foundation::write_compact_json(formulas);
}

TEST(WorkbookFormulasTest, ShapesBecomeRowsOrCodes) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"label":"x"})", "[]"},
      {R"("sum")", "[]"},
      {R"([{"label":"T","formula":"=B2+B3+B4"}])", "invalid_arguments"},
      {R"([{"label":"T","expression":null}])", "invalid_arguments"},
      {R"([{"operation":"  AVG ","columns":"revenue"}])",
       R"([{"label":"Average","operation":"average","columns":["Revenue"]}])"},
      {R"([{"operation":"sum","columns":["Units"]}])", "[]"},
      {R"([{"operation":"sum","columns":[["Revenue","Units"]]}])", "[]"},
      {R"([{"operation":"sum","columns":[["Revenue"]]}])",
       R"([{"label":"Total","operation":"sum","columns":["Revenue"]}])"},
      {R"([{"operation":"median","columns":["Revenue"]}])", "[]"},
      {R"([{"kind":"average","column":"Revenue","references":null}])",
       R"([{"rowId":"total","label":"Total","calculation":{"type":"aggregate",)"
       R"("function":"average","column":"Revenue","sourceRowIds":["a","b","c"]}}])"},
      {R"([{"calculation":{"type":"sum","column":"Revenue"}}])",
       R"([{"rowId":"calculated_total","label":"Calculated total","calculation":{"type":)"
       R"("aggregate","function":"sum","column":"Revenue","sourceRowIds":["a","b","c"]}}])"},
      {R"([{"id":"9 lives","label":12,"calculation":{"type":"sum","column":"Revenue"}}])",
       R"([{"rowId":"row_9_lives","label":"12","calculation":{"type":"aggregate",)"
       R"("function":"sum","column":"Revenue","sourceRowIds":["a","b","c"]}}])"},
      {R"([{"label":true,"kind":"sum","column":"Revenue"}])",
       R"([{"rowId":"total","label":"Total","calculation":{"type":"aggregate",)"
       R"("function":"sum","column":"Revenue","sourceRowIds":["a","b","c"]}}])"},
      // A compact total_of over data rows is an aggregate over exactly those rows.
      {R"([{"rowId":"ab","kind":"total_of","column":"Revenue","references":["a","b"]}])",
       R"([{"rowId":"ab","label":"Total","calculation":{"type":"aggregate",)"
       R"("function":"sum","column":"Revenue","sourceRowIds":["a","b"]}}])"},
      {R"([{"rowId":"s","calculation":{"type":"total_of","column":"Revenue","rowIds":["a","c"]}}])",
       R"([{"rowId":"s","label":"Calculated total","calculation":{"type":"aggregate",)"
       R"("function":"sum","column":"Revenue","sourceRowIds":["a","c"]}}])"},
      {R"([{"rowId":"s","kind":"total_of","column":"Revenue","references":["zzz"]}])",
       "invalid_arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_formulas(c.input), c.expected) << c.input;
}

TEST(WorkbookFormulasTest, OnlyTheFirst32EntriesAreExamined) {
  std::string forty = "[";
  for (int i = 0; i < 40; ++i) forty += R"({"operation":"sum","columns":["Revenue"]},)";
  forty.back() = ']';
  Json formulas = *foundation::read_json(forty);
  ASSERT_TRUE(normalize_xlsx_formulas(formulas, kFormulaHeaders, kFormulaRows).has_value());
  EXPECT_EQ(formulas.size(), 32u);

  std::string padded = "[1,2,3,4,5,6,7,8,9,10," + forty.substr(1);
  formulas = *foundation::read_json(padded);
  ASSERT_TRUE(normalize_xlsx_formulas(formulas, kFormulaHeaders, kFormulaRows).has_value());
  EXPECT_EQ(formulas.size(), 22u);
}

TEST(WorkbookFormulasTest, LabelsKeep32000CharactersOrFallBack) {
  Json formulas = Json::array({Json{{"operation", "sum"}, {"columns", "Revenue"},
                                    {"label", std::string(33000, 'x')}},
                               Json{{"operation", "sum"}, {"columns", "Revenue"},
                                    {"label", std::string("a\0b", 3)}}});
  ASSERT_TRUE(normalize_xlsx_formulas(formulas, kFormulaHeaders, kFormulaRows).has_value());
  EXPECT_EQ(formulas[0]["label"].get<std::string>().size(), 32000u);
  EXPECT_EQ(formulas[1]["label"], "Total");
}

TEST(WorkbookFormulasTest, DerivedTotalsLinkToFormulaRowsOrAreRefused) {
  const std::string peers =
      R"([{"rowId":"x","label":"Alpha","kind":"sum","column":"Revenue"},)"
      R"({"rowId":"y","label":"Beta","kind":"average","column":"Revenue"},)";
  struct Case {
    std::string total;
    const char* expected_row_ids;  // compact JSON, or the error code
  };
  const Case cases[] = {
      {R"({"rowId":"t","kind":"total_of","column":"Revenue","references":["x","Beta"]})",
       R"(["x","y"])"},
      // Unresolved references are refused, never replaced by guessed peers or all rows.
      {R"({"rowId":"t","kind":"total_of","column":"Revenue","references":["x","zzz"]})",
       "invalid_arguments"},
      {R"({"rowId":"t","kind":"total_of","column":"Revenue","references":["zzz"]})",
       "invalid_arguments"},
      {R"({"rowId":"t","kind":"total_of","column":"Revenue","references":["x","Alpha"]})",
       "invalid_arguments"},
      {R"({"rowId":"t","kind":"total_of","column":"Revenue","references":["x","a"]})",
       "invalid_arguments"},
  };
  for (const Case& c : cases) {
    const std::string result = normalized_formulas(peers + c.total + "]");
    if (std::string_view(c.expected_row_ids) == "invalid_arguments") {
      EXPECT_EQ(result, c.expected_row_ids) << c.total;
    } else {
      const Json rows = *foundation::read_json(result);
      EXPECT_EQ(foundation::write_compact_json(rows[2]["calculation"]["rowIds"]),
                c.expected_row_ids)
          << c.total;
    }
  }
}

TEST(WorkbookFormulasTest, PercentageBasesResolveThroughTheIndex) {
  const Json rows = *foundation::read_json(normalized_formulas(
      R"([{"rowId":"x","label":"Alpha","kind":"sum","column":"Revenue"},)"
      R"({"rowId":"y","label":"Alpha","kind":"sum","column":"Revenue"},)"
      R"({"rowId":"p","kind":"percentage_of","column":"Revenue","references":"Alpha",)"
      R"("percentage":5},)"
      R"({"rowId":"q","kind":"percentage_of","column":"Revenue","references":"y",)"
      R"("percentage":5}])"));
  EXPECT_EQ(rows[2]["calculation"]["baseRowId"], "alpha");  // ambiguous: kept
  EXPECT_EQ(rows[3]["calculation"]["baseRowId"], "y");

  // A single earlier peer stands in for an unknown base, but never for a data row.
  const Json single = *foundation::read_json(normalized_formulas(
      R"([{"rowId":"x","kind":"sum","column":"Revenue"},)"
      R"({"rowId":"p","kind":"percentage_of","column":"Revenue","references":"sub","percentage":5},)"
      R"({"rowId":"q","kind":"percentage_of","column":"Revenue","references":"b","percentage":5}])"));
  EXPECT_EQ(single[1]["calculation"]["baseRowId"], "x");
  EXPECT_EQ(single[2]["calculation"]["baseRowId"], "b");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
