#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/compilers/xlsx_compiler/cell_text.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

TEST(CellText, EncodesWhatXmlCannotHoldAndReadsItBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain & <text>", "plain & <text>"},
      {"form\x0C" "feed", "form_x000C_feed"},
      {"_x0041_ literal", "_x005F_x0041_ literal"},
      {"_x41_ not an escape", "_x41_ not an escape"},
      {"\xEF\xBF\xBF", "_xFFFF_"},
      {"\xF0\x9D\x90\x80 stays", "\xF0\x9D\x90\x80 stays"},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(encode_cell_text(text), encoded) << text;
    EXPECT_EQ(decode_cell_text(encoded), text) << encoded;
  }
  EXPECT_EQ(decode_cell_text("_xD835__xDC00_"), "\xF0\x9D\x90\x80");  // a surrogate pair
  EXPECT_EQ(decode_cell_text("_xD835_"), "\xEF\xBF\xBD");
}

// A workbook as another application writes it: shared strings with rich runs, a prefixed
// namespace, cells without positions, and every cell kind.
TEST(SpreadsheetReader, ReadsSharedStringsKindsAndFormulas) {
  const foundation::office_zip::OfficeParts parts = {
      {"xl/workbook.xml",
       "<x:workbook xmlns:x=\"m\" xmlns:r=\"rel\"><x:sheets><x:sheet name=\"Data &amp; more\" "
       "sheetId=\"1\" r:id=\"rId7\"/></x:sheets></x:workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId7\" Type=\"t/worksheet\" Target=\"/xl/ws/first.xml\"/>"
       "<Relationship Id=\"rId8\" Type=\"t/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
      {"xl/strings.xml",
       "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
       "<rPh><t>phonetic</t></rPh></si><si><t>_x000C_</t></si></sst>"},
      {"xl/ws/first.xml",
       "<worksheet><sheetData><row r=\"2\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
       "<c r=\"D2\" t=\"s\"><v>2</v></c></row><row><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
       "<c><f>SUM(A1:A2)</f><v>2.5</v></c><c t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c/></row>"
       "</sheetData></worksheet>"},
  };
  auto reader = SpreadsheetReader::open(*foundation::office_zip::write_store_zip(parts));
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  EXPECT_EQ(reader->sheet_names(), std::vector<std::string>{"Data & more"});
  auto contents = reader->sheet(0);
  ASSERT_TRUE(contents.has_value()) << contents.error().message;
  const ValueRange* values = &contents->values;
  using Kind = SpreadsheetValue::Kind;
  EXPECT_EQ(values->at(1, 0)->text, "plain");
  EXPECT_EQ(values->at(1, 1)->text, "rich ");
  EXPECT_EQ(values->at(1, 3)->text, "\x0C");
  EXPECT_EQ(values->at(2, 0)->display_text(), "TRUE");
  EXPECT_EQ(values->at(2, 1)->kind, Kind::Error);
  EXPECT_EQ(values->at(2, 2)->number, 2.5);
  EXPECT_EQ(values->at(2, 3)->text, "ab");
  EXPECT_EQ(values->at(2, 4)->kind, Kind::Empty);
  EXPECT_EQ(values->at(1, 2), nullptr);
  const FormulaRange* formulas = &contents->formulas;
  EXPECT_EQ(formulas->cells.size(), 2u);
  EXPECT_EQ(*formulas->at(2, 3), "\"a\"&\"b\"");
  EXPECT_EQ(reader->sheet(1).error().message, "worksheet part is missing");
}

TEST(SpreadsheetReader, RefusesBrokenWorkbooks) {
  const foundation::office_zip::OfficeParts no_workbook = {{"xl/other.xml", "<a/>"}};
  EXPECT_EQ(SpreadsheetReader::open(*foundation::office_zip::write_store_zip(no_workbook)).error().message,
            "workbook part is missing");
  const foundation::office_zip::OfficeParts bad_index = {
      {"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\" r:id=\"r1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"r1\" Target=\"s.xml\"/></Relationships>"},
      {"xl/s.xml", "<worksheet><sheetData><row><c t=\"s\"><v>4</v></c></row></sheetData></worksheet>"}};
  auto reader = SpreadsheetReader::open(*foundation::office_zip::write_store_zip(bad_index));
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->sheet(0).error().message, "shared string index is invalid");
}

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler
