#include "turns/tool_proposals/workbook_cells.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json cells_json(std::string_view text) { return *foundation::read_json(text); }

TEST(WorkbookCellsTest, CellTextsBecomeNumbersOnlyAsAmountsOrPercentages) {
  struct Case {
    const char* input;  // JSON
    const char* expected;  // compact JSON
  };
  const Case cases[] = {
      {R"j("$1,234.50")j", "1234.5"},
      {R"j("($1,234)")j", "-1234.0"},
      {R"j("(12%)")j", "-0.12"},
      {R"j("$-5")j", "-5.0"},
      {R"j("$5.")j", "5.0"},
      {R"j("$.5")j", "0.5"},
      {R"j("$(5)")j", R"j("$(5)")j"},
      {R"j("($5")j", R"j("($5")j"},
      {R"j("(5)")j", R"j("(5)")j"},
      {R"j("12%")j", "0.12"},
      {R"j("1,5%")j", R"j("1,5%")j"},
      {R"j("$1,23")j", R"j("$1,23")j"},
      {R"j("$12,345,678")j", "12345678.0"},
      {R"j("12.5 %")j", R"j("12.5 %")j"},
      {R"j("1,234")j", R"j("1,234")j"},
      {R"j("$inf")j", R"j("$inf")j"},
      {R"j("$1e999")j", R"j("$1e999")j"},
      {R"j("$0x10")j", R"j("$0x10")j"},
      {"7", "7"},
      {R"j("  ")j", "null"},
      {R"j("a\u0000b")j", "null"},
      {R"j(["$3"])j", "3.0"},
      {R"j([["x"]])j", R"j("x")j"},
      {"[1,2]", R"j("[1,2]")j"},
      {"[]", R"j("[]")j"},
      {R"j({"a":"5%"})j", R"j("{\"a\":\"5%\"}")j"},
      {"true", "true"},
  };
  for (const Case& c : cases) {
    const Json once = normalize_xlsx_cell(cells_json(c.input));
    EXPECT_EQ(foundation::write_compact_json(once), c.expected) << c.input;
    EXPECT_EQ(normalize_xlsx_cell(once), once) << c.input;
  }
}

TEST(WorkbookCellsTest, LongCellTextKeeps32000CharactersAndStaysStable) {
  const std::string long_text(33000, 'x');
  const Json once = normalize_xlsx_cell(Json(long_text));
  EXPECT_EQ(once.get<std::string>().size(), 32000u);
  // A cut that leaves a number-looking text must give the same cell on a second pass.
  const Json amount = normalize_xlsx_cell(Json("$" + std::string(32500, '0') + "x"));
  EXPECT_EQ(normalize_xlsx_cell(amount), amount);
}

TEST(WorkbookCellsTest, HeaderRecordsFromStringsAndObjects) {
  const Json values = cells_json(
      R"j(["Item", {"title":"","id":"x"}, "  ", 5, {"label":" L ","key":" K "},
          {"label":"Amt","format":"bogus","type":"usd"}, {"name":"Rate","type":" Percent "}])j");
  const auto headers = build_xlsx_header_records(values.get<std::vector<Json>>(), 0, 64);
  ASSERT_EQ(headers.size(), 5u);
  EXPECT_EQ(headers[0], (XlsxHeader{"Item", "Item", std::nullopt}));
  EXPECT_EQ(headers[1], (XlsxHeader{"x", "Column B", std::nullopt}));
  EXPECT_EQ(headers[2], (XlsxHeader{"K", "L", std::nullopt}));
  EXPECT_EQ(headers[3], (XlsxHeader{"Amt", "Amt", std::nullopt}));
  EXPECT_EQ(headers[4], (XlsxHeader{"Rate", "Rate", "percentage"}));
  EXPECT_EQ(build_xlsx_header_records(values.get<std::vector<Json>>(), 0, 2).size(), 2u);

  const Json indexed = cells_json(R"j([1, 2, 3, {"title":"","id":"x"}])j");
  EXPECT_EQ(build_xlsx_header_records(indexed.get<std::vector<Json>>(), 0, 64)[0].label,
            "Column D");
  EXPECT_EQ(xlsx_header_value(headers[4]), cells_json(R"j({"label":"Rate","format":"percentage"})j"));
  EXPECT_EQ(xlsx_header_value(headers[0]), Json("Item"));
}

TEST(WorkbookCellsTest, FormatWords) {
  EXPECT_EQ(normalized_xlsx_format("USD"), "currency");
  EXPECT_EQ(normalized_xlsx_format(" Money "), "currency");
  EXPECT_EQ(normalized_xlsx_format("integer"), "number");
  for (const char* none : {"pct", "euro", "float", ""}) {
    EXPECT_EQ(normalized_xlsx_format(none), std::nullopt) << none;
  }
}

TEST(WorkbookCellsTest, DefaultLabelsUseBijectiveLetters) {
  EXPECT_EQ(default_xlsx_header_label(0), "Column A");
  EXPECT_EQ(default_xlsx_header_label(25), "Column Z");
  EXPECT_EQ(default_xlsx_header_label(26), "Column AA");
  EXPECT_EQ(default_xlsx_header_label(701), "Column ZZ");
  EXPECT_EQ(default_xlsx_header_label(702), "Column AAA");
  EXPECT_EQ(default_xlsx_header_label(16383), "Column XFD");
}

TEST(WorkbookCellsTest, HumanisedLabels) {
  EXPECT_EQ(humanize_xlsx_header("total_revenue"), "Total Revenue");
  EXPECT_EQ(humanize_xlsx_header("TOTAL_REVENUE"), "TOTAL REVENUE");
  EXPECT_EQ(humanize_xlsx_header("totalRevenue"), "TotalRevenue");
  EXPECT_EQ(humanize_xlsx_header("net-margin %"), "Net Margin %");
  EXPECT_EQ(humanize_xlsx_header("\xC3\x9F" "e"), "SSe");  // ß upper-cases to SS
  EXPECT_EQ(humanize_xlsx_header("___"), "Column");
}

TEST(WorkbookCellsTest, SheetNames) {
  EXPECT_EQ(sanitize_xlsx_sheet_name("Q3: Sales/Costs?"), "Q3  Sales Costs");
  EXPECT_EQ(sanitize_xlsx_sheet_name("[Draft]*"), "Draft");
  EXPECT_EQ(sanitize_xlsx_sheet_name(std::string(40, 'a')), std::string(31, 'a'));
  // The cut may leave a trailing space; it is trimmed so a second pass changes nothing.
  const std::string cut = sanitize_xlsx_sheet_name(std::string(30, 'a') + " bcd");
  EXPECT_EQ(cut, std::string(30, 'a'));
  EXPECT_EQ(sanitize_xlsx_sheet_name(cut), cut);
  EXPECT_EQ(sanitize_xlsx_sheet_name("*?*"), "");
}

TEST(WorkbookCellsTest, CanonicalIdentifiersMatchTheIdentifierShape) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Q3 2024 (USD)", "q3_2024_usd"},
      {"2024 total", "row_2024_total"},
      {"Caf\xC3\xA9 net", "caf_net"},
      {"\xC3\x84" "BC", "bc"},
      {"%%%", ""},
      {std::string(200, 'a'), std::string(128, 'a')},
      {std::string(127, 'a') + " b", std::string(127, 'a')},
      {std::string(130, '1'), "row_" + std::string(124, '1')},
      {"9" + std::string(122, 'a') + " b", "row_9" + std::string(122, 'a')},
  };
  for (const Case& c : cases) {
    const std::string once = canonical_xlsx_identifier(c.input);
    EXPECT_EQ(once, c.expected) << c.input;
    EXPECT_EQ(canonical_xlsx_identifier(once), once) << c.input;
    EXPECT_LE(once.size(), 128u);
    EXPECT_FALSE(once.ends_with("_")) << c.input;
  }
}

TEST(WorkbookCellsTest, KeyTests) {
  for (const char* yes : {"Sub_Total", "grand total", "netTotal", "totally", "aggregates"}) {
    EXPECT_TRUE(is_xlsx_aggregate_key(yes)) << yes;
  }
  for (const char* no : {"aggregate", "grandtotals", "subtotal2", "sum"}) {
    EXPECT_FALSE(is_xlsx_aggregate_key(no)) << no;
  }
  EXPECT_TRUE(has_xlsx_tabular_key(cells_json(R"j({"x":1,"lineItems":[]})j")));
  EXPECT_FALSE(has_xlsx_tabular_key(cells_json(R"j({"Rows":[],"table":[]})j")));
  EXPECT_FALSE(has_xlsx_tabular_key(Json::object()));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
