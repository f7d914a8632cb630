#include "turns/tool_proposals/workbook_sheet.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

// The normalised sheet as compact JSON, or the error code; checks that a second pass agrees.
std::string normalized_sheet(const Json& input) {
  const bool primary = true;
  const auto sheet = normalize_xlsx_sheet_value(input, primary);
  if (!sheet) return std::string(sheet.error().diagnostic_code());
  const auto again = normalize_xlsx_sheet_value(*sheet, primary);
  EXPECT_TRUE(again.has_value());
  if (again) EXPECT_EQ(foundation::write_compact_json(*again), foundation::write_compact_json(*sheet));
  return foundation::write_compact_json(*sheet);
}

std::string normalized_sheet_text(std::string_view input) {
  return normalized_sheet(*foundation::read_json(input));
}

TEST(WorkbookSheetTest, ShapesGiveCanonicalSheetsOrCodes) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      // A bare array whose first row is texts and a later row holds a number.
      {R"j([["Item","Cost"],["Rent",1200]])j",
       R"j({"sheetName":"Summary","headers":["Item",{"label":"Cost","format":"number"}],)j"
       R"j("rows":[["Rent",1200]],"rowIds":["rent"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j([["Q1","Cost"],["Rent",1200]])j", "invalid_arguments"},
      // Two wrappers; the named one gives the sheet name; headers come from the rows' keys.
      {R"j({"workbook":{"Vendor Costs":{"rows":[{"vendor":"A","cost":"$5"}]}}})j",
       R"j({"sheetName":"Vendor Costs","headers":["Vendor",{"label":"Cost","format":"number"}],)j"
       R"j("rows":[["A",5.0]],"rowIds":["a"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      // Object rows are read the way their headers were matched: ignoring case.
      {R"j({"headers":["Item","Amount"],"rows":[{"item":"Rent","amount":1200}]})j",
       R"j({"sheetName":"Summary","headers":["Item",{"label":"Amount","format":"number"}],)j"
       R"j("rows":[["Rent",1200]],"rowIds":["rent"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"Rent":1200,"Food":300,"total":1500,"note":" Estimates "})j",
       R"j({"sheetName":"Summary","headers":["Key",{"label":"Value","format":"number"}],)j"
       R"j("rows":[["Rent",1200],["Food",300]],"rowIds":["rent","food"],"formulas":[],)j"
       R"j("note":"Estimates","openAfterCreate":false,"additionalSheets":[]})j"},
      // Column form: keys sorted, the longest column sets the row count.
      {R"j({"title":"Q","data":{"b":[1,2],"a":["x"]}})j",
       R"j({"sheetName":"Q","headers":["A",{"label":"B","format":"number"}],)j"
       R"j("rows":[["x",1],[null,2]],"rowIds":["x","source_row_2"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":"Item| Cost ,","rows":[["Rent","$3"]],"rowIds":["r1"]})j",
       R"j({"sheetName":"Summary","headers":["Item",{"label":"Cost","format":"number"}],)j"
       R"j("rows":[["Rent",3.0]],"rowIds":["r1"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      // Labels differing only in case are numbered with the next unused suffix.
      {R"j({"headers":["Rent","rent","Rent 2"],"rows":[["a","b","c"]]})j",
       R"j({"sheetName":"Summary","headers":["Rent","rent 3","Rent 2"],)j"
       R"j("rows":[["a","b","c"]],"rowIds":["a"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      // Repeated first cells get the next unused suffix.
      {R"j({"headers":["Item"],"rows":[["rent"],["rent"],["rent_2"]]})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["rent"],["rent"],["rent_2"]],)j"
       R"j("rowIds":["rent","rent_3","rent_2"],"formulas":[],"note":null,)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"],["b"]],"rowIds":["x"]})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["a"],["b"]],"rowIds":["a","b"],)j"
       R"j("formulas":[],"note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"]],"output_filename":"My Budget.xlsx"})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["a"]],"rowIds":["a"],)j"
       R"j("formulas":[],"note":null,"outputFilename":"My Budget.xlsx",)j"
       R"j("openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"]],"outputFilename":"a/b.xlsx"})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["a"]],"rowIds":["a"],)j"
       R"j("formulas":[],"note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"]],"outputFilename":".xlsx"})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["a"]],"rowIds":["a"],)j"
       R"j("formulas":[],"note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"]],"outputFilename":"B.XLSX"})j",
       R"j({"sheetName":"Summary","headers":["Item"],"rows":[["a"]],"rowIds":["a"],)j"
       R"j("formulas":[],"note":null,"openAfterCreate":false,"additionalSheets":[]})j"},
      {R"j({"headers":["Item"],"rows":[["a"]],"openAfterCreate":"yes"})j", "invalid_arguments"},
      {R"j({"headers":["Item"],"rows":"a,b"})j", "invalid_arguments"},
      {R"j({"headers":["Item"],"rows":7})j",
       R"j({"sheetName":"Summary","headers":[{"label":"Item","format":"number"}],"rows":[[7]],)j"
       R"j("rowIds":["source_row_1"],"formulas":[],"note":null,"openAfterCreate":false,)j"
       R"j("additionalSheets":[]})j"},
      {R"j({"headers":["A","B"],"rows":7})j", "invalid_arguments"},
      {R"j({"headers":["A","B"],"rows":[["x"]]})j", "invalid_arguments"},
      {R"j("Rent, 1200")j", "invalid_arguments"},
      {R"j(5)j", "invalid_arguments"},
      {R"j({"headers":["Item"],"rows":[["a"]],"formulas":[{"formula":"=A1"}]})j",
       "invalid_arguments"},
      {R"j({"sheets":[{"headers":["A"],"rows":[["a"]]},{"headers":["B"],"rows":[["b"]],)j"
       R"j("outputFilename":"x.xlsx"}],"outputFilename":"w.xlsx","openAfterCreate":true})j",
       R"j({"sheetName":"Summary","headers":["A"],"rows":[["a"]],"rowIds":["a"],"formulas":[],)j"
       R"j("note":null,"outputFilename":"w.xlsx","openAfterCreate":true,"additionalSheets":[)j"
       R"j({"sheetName":"Summary","headers":["B"],"rows":[["b"]],"rowIds":["b"],"formulas":[],)j"
       R"j("note":null}]})j"},
      {R"j({"sheets":[{},{},{},{},{}]})j", "invalid_arguments"},
      {R"j({"headers":["A"],"rows":[["a"]],"additionalSheets":[1]})j", "invalid_arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_sheet_text(c.input), c.expected) << c.input;
}

TEST(WorkbookSheetTest, ColumnAndRowLimitsRefuseRatherThanDrop) {
  Json wide_rows = Json::array();
  Json record = Json::object();
  for (int i = 0; i < 65; ++i) record["k" + std::to_string(i)] = i;
  wide_rows.push_back(record);
  EXPECT_EQ(normalized_sheet(Json{{"rows", wide_rows}}), "invalid_arguments");
  record.erase("k64");
  EXPECT_NE(normalized_sheet(Json{{"rows", Json::array({record})}}), "invalid_arguments");

  Json headers = Json::array();
  for (int i = 0; i < 65; ++i) headers.push_back("h" + std::to_string(i));
  EXPECT_EQ(normalized_sheet(Json{{"headers", headers}, {"rows", Json::array()}}),
            "invalid_arguments");

  Json rows = Json::array();
  for (int i = 0; i < 6000; ++i) rows.push_back(Json::array({"r" + std::to_string(i), i}));
  EXPECT_EQ(normalized_sheet(Json{{"headers", {"Item", "Cost"}}, {"rows", rows}}),
            "invalid_arguments");
  rows.erase(rows.begin() + 5000, rows.end());
  const Json kept = *foundation::read_json(
      normalized_sheet(Json{{"headers", {"Item", "Cost"}}, {"rows", rows}}));
  EXPECT_EQ(kept["rows"].size(), 5000u);
  EXPECT_EQ(kept["rowIds"].size(), 5000u);

  Json sheets = Json::array();
  for (int i = 0; i < 24; ++i) sheets.push_back(Json{{"headers", {"A"}}, {"rows", {{"a"}}}});
  EXPECT_EQ(normalized_sheet(Json{{"headers", {"A"}}, {"rows", {{"a"}}}, {"additionalSheets", sheets}}),
            "invalid_arguments");
}

TEST(WorkbookSheetTest, GeneratedRowIdsHaveTheIdentifierShape) {
  const std::regex shape("^([a-z][a-z0-9]*|row_[0-9][a-z0-9]*)(_[a-z0-9]+)*$");
  Json rows = Json::array();
  const std::string long_name(130, 'x');
  for (const std::string& first : {long_name, long_name, std::string("2024 total"),
                                   std::string("%%"), std::string("Caf\xC3\xA9")}) {
    rows.push_back(Json::array({first}));
  }
  const Json sheet = *foundation::read_json(
      normalized_sheet(Json{{"headers", {"Item"}}, {"rows", rows}}));
  for (const Json& id : sheet["rowIds"]) {
    const std::string text = id.get<std::string>();
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    EXPECT_LE(text.size(), 128u);
  }
  EXPECT_EQ(sheet["rowIds"][3], "source_row_4");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
