#include "turns/tool_proposals/workbook_calculations.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

// Item (text), Jan (number), Cost (currency) over ten rows r1..r10.
struct CalculationSheet {
  std::vector<XlsxHeader> headers{{"Item", "Item", std::nullopt},
                                  {"jan", "Jan", "number"},
                                  {"Cost", "Cost", "currency"}};
  XlsxRowIdentities rows;
  CalculationSheet() {
    for (int i = 1; i <= 10; ++i) {
      rows.row_ids.push_back("r" + std::to_string(i));
      rows.first_cell_ids.push_back("item_" + std::to_string(i));
    }
  }
};

TEST(WorkbookCalculationsTest, CanonicalCalculationsOrCodes) {
  const CalculationSheet sheet;
  struct Case {
    const char* input;
    const char* expected;  // compact JSON, or nullptr for invalid_arguments
  };
  const Case cases[] = {
      {R"({"type":"avg","column":"B","sourceRowIds":["r1","r2"]})",
       R"({"type":"aggregate","function":"average","column":"Jan","sourceRowIds":["r1","r2"]})"},
      {R"({"kind":"Sum","column":"cost","references":null})",
       R"({"type":"aggregate","function":"sum","column":"Cost","sourceRowIds":["r1","r2","r3",)"
       R"("r4","r5","r6","r7","r8","r9","r10"]})"},
      {R"({"type":"aggregate","column":"Cost","rows":["r3"]})",
       R"({"type":"aggregate","function":"sum","column":"Cost","sourceRowIds":["r3"]})"},
      {R"({"type":"aggregate","function":"median","column":"Cost"})", nullptr},
      {R"({"type":"total_of","column":"C2:C11","rowIds":["Sub Total","tax"]})",
       R"({"type":"total_of","column":"Cost","rowIds":["sub_total","tax"]})"},
      {R"({"type":"total_of","column":"$c$2:$c$11","rowIds":["a"]})",
       R"({"type":"total_of","column":"Cost","rowIds":["a"]})"},
      {R"({"type":"total_of","column":"C2:C10","rowIds":["a"]})", nullptr},
      {R"({"type":"total_of","column":"C2:D11","rowIds":["a"]})", nullptr},
      {R"({"type":"total_of","column":"Cost","sourceRowIds":["r1"]})",
       R"({"type":"aggregate","function":"sum","column":"Cost","sourceRowIds":["r1"]})"},
      {R"({"type":"total_of","column":"Cost"})", nullptr},
      {R"({"type":"total_of","column":"Cost","rowIds":["a","A"]})", nullptr},
      {R"({"type":"Percentage_Of","column":"Cost","baseRowId":"Sub Total","percentage":"12.5%"})",
       R"({"type":"percentage_of","column":"Cost","baseRowId":"sub_total","percentage":12.5})"},
      {R"({"kind":"percentage_of","column":"Cost","references":["subtotal"],"percentage":10})",
       R"({"type":"percentage_of","column":"Cost","baseRowId":"subtotal","percentage":10})"},
      {R"({"type":"percentage_of","column":"Cost","baseRowId":"s","percentage":100})",
       R"({"type":"percentage_of","column":"Cost","baseRowId":"s","percentage":100})"},
      {R"({"type":"percentage_of","column":"Cost","baseRowId":"s","percentage":0})", nullptr},
      {R"({"type":"percentage_of","column":"Cost","baseRowId":"s","percentage":-5})", nullptr},
      {R"({"type":"percentage_of","column":"Cost","baseRowId":"s","percentage":150})", nullptr},
      {R"({"type":"percentage_of","column":"Cost","baseRowId":"%%","percentage":5})", nullptr},
      {R"({"type":"percentage of","column":"Cost","baseRowId":"s","percentage":5})", nullptr},
      {R"({"type":"sum","column":"Item"})", nullptr},
      {R"({"type":"sum","column":"AA"})", nullptr},
      {R"({"type":"sum"})", nullptr},
      {R"({"type":"sum","columns":["Jan"]})",
       R"({"type":"aggregate","function":"sum","column":"Jan","sourceRowIds":["r1","r2","r3",)"
       R"("r4","r5","r6","r7","r8","r9","r10"]})"},
      {R"({"type":"sum","column":"Cost","excelFormula":"=C2+C3"})", nullptr},
      {R"({"column":"Cost"})", nullptr},
  };
  for (const Case& c : cases) {
    const auto result = normalize_typed_xlsx_calculation(*foundation::read_json(c.input),
                                                         sheet.headers, sheet.rows);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << c.input;
      EXPECT_EQ(foundation::write_compact_json(*result), c.expected) << c.input;
      const auto again = normalize_typed_xlsx_calculation(*result, sheet.headers, sheet.rows);
      EXPECT_EQ(again, result) << c.input;
    } else {
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error(), ToolProposalError::invalid_arguments()) << c.input;
    }
  }
}

TEST(WorkbookCalculationsTest, ColumnLettersBeyondTheHeadersAreRefused) {
  std::vector<XlsxHeader> headers;
  for (int i = 0; i < 26; ++i) headers.push_back({"k" + std::to_string(i), "L", "number"});
  const XlsxRowIdentities rows{{"r1"}, {""}};
  EXPECT_TRUE(normalize_typed_xlsx_calculation(
                  *foundation::read_json(R"({"type":"sum","column":"Z"})"), headers, rows)
                  .has_value());
  EXPECT_FALSE(normalize_typed_xlsx_calculation(
                   *foundation::read_json(R"({"type":"sum","column":"AA"})"), headers, rows)
                   .has_value());
}

}  // namespace
}  // namespace vask::turns::tool_proposals
