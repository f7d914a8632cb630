#include "execution/compilers/office_models/financial_sheet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using foundation::Json;

Json parse(std::string_view text) { return *foundation::read_json(text); }

TEST(FinancialSheetTest, CellsKeepTheirJsonKind) {
  auto cells = foundation::read_json_value<std::vector<FinancialCell>>(
      parse(R"(["12", 12, 12.5, true, null])"));
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(std::get<std::string>((*cells)[0].value), "12");
  EXPECT_EQ(std::get<double>((*cells)[1].value), 12.0);
  EXPECT_EQ(std::get<double>((*cells)[2].value), 12.5);
  EXPECT_TRUE(std::get<bool>((*cells)[3].value));
  EXPECT_TRUE(std::holds_alternative<std::monostate>((*cells)[4].value));

  auto array_cell = foundation::read_json_value<FinancialCell>(parse("[1]"));
  ASSERT_FALSE(array_cell.has_value());
  EXPECT_EQ(array_cell.error().message,
            "data did not match any variant of untagged enum FinancialCell");
}

TEST(FinancialSheetTest, HeadersArePlainOrFormatted) {
  struct Case {
    const char* json;
    bool ok;
    FinancialHeader expected;
  };
  const Case cases[] = {
      {R"("Cost")", true, {"Cost", FinancialColumnFormat::Text, true}},
      {R"({"label":"Cost"})", true, {"Cost", FinancialColumnFormat::Text, false}},
      {R"({"label":"Cost","format":"currency","x":1})", true,
       {"Cost", FinancialColumnFormat::Currency, false}},
      {R"({"format":"currency"})", false, {}},
      {R"({"label":"Cost","format":"usd"})", false, {}},
      {R"(["Cost","currency"])", false, {}},
  };
  for (const Case& c : cases) {
    auto header = foundation::read_json_value<FinancialHeader>(parse(c.json));
    ASSERT_EQ(header.has_value(), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(*header, c.expected) << c.json;
    } else {
      EXPECT_EQ(header.error().message,
                "data did not match any variant of untagged enum FinancialHeader");
    }
  }
}

TEST(FinancialSheetTest, FormulaRowsAreTypedThenLegacy) {
  auto typed = foundation::read_json_value<FinancialFormulaRow>(parse(
      R"({"rowId":"total","label":"Total","calculation":{"column":"Cost","type":"aggregate",
          "function":"sum","sourceRowIds":["rent"]}})"));
  ASSERT_TRUE(typed.has_value());
  const auto& row = std::get<TypedFinancialFormulaRow>(typed->row);
  const auto& aggregate = std::get<FinancialCalculation::Aggregate>(row.calculation.alternative);
  EXPECT_EQ(aggregate.sourceRowIds, std::vector<std::string>{"rent"});

  auto legacy = foundation::read_json_value<FinancialFormulaRow>(
      parse(R"(["Total","average",["Cost"]])"));
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(std::get<LegacyFinancialFormulaRow>(legacy->row).operation,
            FinancialFormulaOperation::Average);

  for (const char* refused :
       {R"({"rowId":"t","label":"T","calculation":{"type":"total_of","column":"C","rowIds":["a"]},
            "extra":1})",
        R"({"rowId":"t","label":"T","calculation":{"type":"median","column":"C"}})"}) {
    auto read = foundation::read_json_value<FinancialFormulaRow>(parse(refused));
    ASSERT_FALSE(read.has_value()) << refused;
    EXPECT_EQ(read.error().message,
              "data did not match any variant of untagged enum FinancialFormulaRow");
  }
}

TEST(FinancialSheetTest, SheetWritesInDeclaredOrderAndReadsBack) {
  auto sheet = foundation::read_json_value<FinancialSheet>(parse(
      R"({"note":null,"rows":[["Rent",1200]],"headers":["Item",{"label":"Cost",
          "format":"currency"}],"sheetName":"Budget","ignored":true})"));
  ASSERT_TRUE(sheet.has_value());
  const Json written = foundation::write_json_value(*sheet);
  EXPECT_EQ(foundation::write_compact_json(written),
            R"({"sheetName":"Budget","headers":["Item",{"label":"Cost","format":"currency"}],)"
            R"("rows":[["Rent",1200.0]],"formulas":[],"note":null})");
  EXPECT_EQ(foundation::read_json_value<FinancialSheet>(written), *sheet);

  EXPECT_FALSE(foundation::read_json_value<FinancialSheet>(parse(R"(["S",[]])")).has_value());
  EXPECT_TRUE(foundation::read_json_value<FinancialSheet>(parse(R"(["S",[],[]])")).has_value());
}

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler
