#include "execution/compilers/deliverables/requested_structure_checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::execution::compilers {
namespace {

using docx_compiler::ExecutiveSection;
using namespace xlsx_compiler;

ExecutiveSection section(std::string heading, std::string paragraph) {
  ExecutiveSection s;
  s.heading = std::move(heading);
  s.paragraphs = {std::move(paragraph)};
  return s;
}

TEST(RequestedWordStructure, TitleHeadingsAndSentences) {
  ExecutiveSection table_section = section("Outlook", "text");
  table_section.table = docx_compiler::ExecutiveTable{{"H"}, {{"cell sentence"}}};
  const std::vector<ExecutiveSection> sections{section("Risks", "risk text"), table_section,
                                               section("Summary", "sum text")};
  struct Case {
    std::string name;
    RequestedOfficeStructureV1 structure;
    std::optional<std::string> failing_path;
  };
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"in order with gaps", {std::nullopt, {{"Risks"}, {"Summary"}}, {}, {}}, std::nullopt},
      {"out of order", {std::nullopt, {{"Summary"}, {"Risks"}}, {}, {}},
       "$.requestedOfficeStructure.headings"},
      {"letter case", {std::nullopt, {{"risks"}}, {}, {}}, "$.requestedOfficeStructure.headings"},
      {"title", {VerbatimRequestConstraintV1{"Plan"}, {}, {}, {}}, std::nullopt},
      {"title with space", {VerbatimRequestConstraintV1{"Plan "}, {}, {}, {}},
       "$.requestedOfficeStructure.title"},
      {"sentence in a cell", {std::nullopt, {}, {{"cell sentence"}}, {}}, std::nullopt},
      {"sentence only in a heading", {std::nullopt, {}, {{"Outlook"}}, {}},
       "$.requestedOfficeStructure.exactSentences"},
      {"formulas", {std::nullopt, {}, {}, {{{"sum"}, RequestedFormulaKindV1::total_of, {}}}},
       "$.requestedOfficeStructure.formulas"},
  };
  for (const Case& c : cases) {
    auto checked = validate_requested_office_structure(c.structure, "Plan", sections);
    if (!c.failing_path) {
      EXPECT_TRUE(checked.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << c.name;
    EXPECT_EQ(checked.error(),
              executive_docx_refusal("structure_validation",
                                     "document_requested_structure_mismatch", *c.failing_path))
        << c.name;
  }
  const RequestedOfficeStructureV1 empty_title{VerbatimRequestConstraintV1{""}, {}, {}, {}};
  EXPECT_FALSE(validate_requested_office_structure(empty_title, "", sections).has_value());
}

TEST(RequestedWorkbookStructure, SentencesAndFormulas) {
  FinancialSheet sheet;
  sheet.headers = {{"Header text", FinancialColumnFormat::Number, false}};
  sheet.rows = {{FinancialCell{std::string("cell text")}}};
  sheet.formulas = {FinancialFormulaRow{TypedFinancialFormulaRow{
      "share", "Share label",
      FinancialCalculation{FinancialCalculation::PercentageOf{"Header text", "a", 12.5}}}}};
  const auto percentage_of = [](std::string value) {
    return RequestedFormulaConstraintV1{{"take a share"}, RequestedFormulaKindV1::percentage_of,
                                        VerbatimRequestConstraintV1{std::move(value)}};
  };
  struct Case {
    std::string name;
    RequestedOfficeStructureV1 structure;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"cell sentence", {std::nullopt, {}, {{"cell text"}}, {}}, std::nullopt},
      {"header is not searched", {std::nullopt, {}, {{"Header text"}}, {}},
       "financial workbook exact requested sentence did not match"},
      {"formula label is not searched", {std::nullopt, {}, {{"Share label"}}, {}},
       "financial workbook exact requested sentence did not match"},
      {"headings", {std::nullopt, {{"H"}}, {}, {}},
       "financial workbook requested structure is invalid"},
      {"percentage with signs", {std::nullopt, {}, {}, {percentage_of(" 12.5 %% ")}}, std::nullopt},
      {"fraction is another number", {std::nullopt, {}, {}, {percentage_of("0.125")}},
       "financial workbook requested formula did not match"},
      {"only a sign", {std::nullopt, {}, {}, {percentage_of("%")}},
       "financial workbook requested percentage is invalid"},
      {"empty percentage", {std::nullopt, {}, {}, {percentage_of("")}},
       "financial workbook formula request fact is invalid"},
      {"sum with a percentage",
       {std::nullopt, {}, {}, {{{"sum"}, RequestedFormulaKindV1::aggregate_sum, VerbatimRequestConstraintV1{"5"}}}},
       "financial workbook requested formula did not match"},
  };
  for (const Case& c : cases) {
    auto checked = validate_requested_xlsx_structure(c.structure, sheet, {});
    if (!c.error) {
      EXPECT_TRUE(checked.has_value()) << c.name;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(checked.error(), *c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vask::execution::compilers
