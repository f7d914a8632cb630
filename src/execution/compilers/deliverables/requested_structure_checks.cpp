#include "execution/compilers/deliverables/requested_structure_checks.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

using docx_compiler::ExecutiveSection;
using xlsx_compiler::FinancialSheet;

std::unexpected<ToolResolutionDiagnosticV1> mismatch(std::string_view path) {
  return std::unexpected(
      executive_docx_refusal("structure_validation", "document_requested_structure_mismatch",
                             path));
}

bool contains(std::string_view text, std::string_view sentence) {
  return text.find(sentence) != std::string_view::npos;
}

bool section_contains(const ExecutiveSection& section, std::string_view sentence) {
  for (const std::string& text : section.paragraphs) {
    if (contains(text, sentence)) return true;
  }
  for (const std::string& text : section.bullets) {
    if (contains(text, sentence)) return true;
  }
  if (section.callout && contains(*section.callout, sentence)) return true;
  if (section.table) {
    for (const std::string& text : section.table->headers) {
      if (contains(text, sentence)) return true;
    }
    for (const auto& row : section.table->rows) {
      for (const std::string& text : row) {
        if (contains(text, sentence)) return true;
      }
    }
  }
  return false;
}

bool sheet_contains(const FinancialSheet& sheet, std::string_view sentence) {
  if (sheet.note && contains(*sheet.note, sentence)) return true;
  for (const auto& row : sheet.rows) {
    for (const xlsx_compiler::FinancialCell& cell : row) {
      const auto* text = std::get_if<std::string>(&cell.value);
      if (text != nullptr && contains(*text, sentence)) return true;
    }
  }
  return false;
}

// The number of a requested percentage: trimmed, trailing "%" removed, trimmed again.
std::optional<double> requested_percentage(std::string_view value) {
  std::string_view text = foundation::trim_white_space(value);
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  text = foundation::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool row_fits(const xlsx_compiler::FinancialFormulaRow& row, RequestedFormulaKindV1 kind,
              const std::optional<double>& percentage) {
  using Calculation = xlsx_compiler::FinancialCalculation;
  if (const auto* legacy = std::get_if<xlsx_compiler::LegacyFinancialFormulaRow>(&row.row)) {
    return kind == RequestedFormulaKindV1::aggregate_sum && !percentage &&
           legacy->operation == xlsx_compiler::FinancialFormulaOperation::Sum;
  }
  const auto& typed = std::get<xlsx_compiler::TypedFinancialFormulaRow>(row.row);
  const auto& calculation = typed.calculation.alternative;
  switch (kind) {
    case RequestedFormulaKindV1::aggregate_sum:
      if (percentage) return false;
      if (const auto* aggregate = std::get_if<Calculation::Aggregate>(&calculation)) {
        return aggregate->function == xlsx_compiler::FinancialAggregateFunction::Sum;
      }
      return false;
    case RequestedFormulaKindV1::percentage_of:
      if (!percentage) return false;
      if (const auto* share = std::get_if<Calculation::PercentageOf>(&calculation)) {
        return std::fabs(*percentage - share->percentage) <=
               std::numeric_limits<double>::epsilon();
      }
      return false;
    case RequestedFormulaKindV1::total_of:
      return !percentage && std::holds_alternative<Calculation::TotalOf>(calculation);
  }
  return false;
}

}  // namespace

std::expected<void, ToolResolutionDiagnosticV1> validate_requested_office_structure(
    const RequestedOfficeStructureV1& structure, std::string_view title,
    const std::vector<ExecutiveSection>& sections) {
  if (!structure.formulas.empty()) return mismatch("$.requestedOfficeStructure.formulas");
  if (structure.title &&
      (structure.title->value.empty() || structure.title->value != title)) {
    return mismatch("$.requestedOfficeStructure.title");
  }
  for (const VerbatimRequestConstraintV1& heading : structure.headings) {
    if (heading.value.empty()) return mismatch("$.requestedOfficeStructure.headings");
  }
  std::size_t cursor = 0;
  for (const ExecutiveSection& section : sections) {
    if (cursor < structure.headings.size() &&
        section.heading == structure.headings[cursor].value) {
      ++cursor;
    }
  }
  if (cursor < structure.headings.size()) return mismatch("$.requestedOfficeStructure.headings");
  for (const VerbatimRequestConstraintV1& sentence : structure.exactSentences) {
    bool found = false;
    if (!sentence.value.empty()) {
      for (const ExecutiveSection& section : sections) {
        if (section_contains(section, sentence.value)) {
          found = true;
          break;
        }
      }
    }
    if (!found) return mismatch("$.requestedOfficeStructure.exactSentences");
  }
  return {};
}

std::expected<void, std::string> validate_requested_xlsx_structure(
    const RequestedOfficeStructureV1& structure, const FinancialSheet& primary,
    const std::vector<FinancialSheet>& additional) {
  const auto fail = [](std::string_view text) { return std::unexpected(std::string(text)); };
  if (structure.title || !structure.headings.empty()) {
    return fail("financial workbook requested structure is invalid");
  }
  std::vector<const FinancialSheet*> sheets{&primary};
  for (const FinancialSheet& sheet : additional) sheets.push_back(&sheet);
  for (const VerbatimRequestConstraintV1& sentence : structure.exactSentences) {
    bool found = false;
    if (!sentence.value.empty()) {
      for (const FinancialSheet* sheet : sheets) {
        if (sheet_contains(*sheet, sentence.value)) {
          found = true;
          break;
        }
      }
    }
    if (!found) return fail("financial workbook exact requested sentence did not match");
  }
  for (const RequestedFormulaConstraintV1& formula : structure.formulas) {
    if (formula.requestPhrase.value.empty()) {
      return fail("financial workbook formula request fact is invalid");
    }
    std::optional<double> percentage;
    if (formula.percentage) {
      if (formula.percentage->value.empty()) {
        return fail("financial workbook formula request fact is invalid");
      }
      percentage = requested_percentage(formula.percentage->value);
      if (!percentage) return fail("financial workbook requested percentage is invalid");
    }
    bool matched = false;
    for (const FinancialSheet* sheet : sheets) {
      for (const auto& row : sheet->formulas) {
        if (row_fits(row, formula.kind, percentage)) {
          matched = true;
          break;
        }
      }
      if (matched) break;
    }
    if (!matched) return fail("financial workbook requested formula did not match");
  }
  return {};
}

}  // namespace vask::execution::compilers
