#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "execution/compilers/xlsx_compiler/financial_text_checks.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr std::size_t kMaxTotalReferences = 32;
constexpr double kMaxFormulaMagnitude = 1e15;

struct FormulaCellDefinition {
  std::string row_id;
  std::string label;
  std::string column_label;
  FormulaValueKind kind;
  std::size_t formula_position = 0;
  std::size_t column_index = 0;
  FinancialFormulaOperation operation = FinancialFormulaOperation::Sum;
};

enum class EvaluationState { NotStarted, InProgress, Finished };

// The maps and per-call evaluation state of one sheet.
struct EvaluationContext {
  const FinancialSheet& sheet;
  std::map<std::string, std::size_t, std::less<>> data_rows;
  std::map<std::pair<std::string, std::size_t>, std::size_t> formula_cells;
  std::vector<FormulaCellDefinition> definitions;
  std::vector<EvaluationState> states;
  std::vector<std::optional<double>> values;
};

std::string cell_reference(std::size_t column_index, std::size_t row_number) {
  return excel_column_name(column_index) + std::to_string(row_number);
}

std::optional<std::size_t> formula_cell(const EvaluationContext& context, std::string_view row_id,
                                        std::size_t column) {
  const auto found = context.formula_cells.find({std::string(row_id), column});
  if (found == context.formula_cells.end()) return std::nullopt;
  return found->second;
}

foundation::Result<std::string> row_cell_reference(const EvaluationContext& context,
                                                   std::string_view row_id, std::size_t column,
                                                   bool formula_rows_only) {
  if (!formula_rows_only) {
    if (const auto row = context.data_rows.find(row_id); row != context.data_rows.end()) {
      return cell_reference(column, row->second + 2);
    }
  }
  if (const auto definition = formula_cell(context, row_id, column)) {
    return cell_reference(column, context.sheet.rows.size() +
                                      context.definitions[*definition].formula_position + 2);
  }
  return workbook_error("financial workbook formula row reference is missing");
}

foundation::Result<double> source_numeric_value(const FinancialSheet& sheet, std::size_t row,
                                                std::size_t column) {
  const auto& cells = sheet.rows[row];
  if (column < cells.size()) {
    const auto* number = std::get_if<double>(&cells[column].value);
    if (number != nullptr && std::isfinite(*number)) return *number;
  }
  return workbook_error("financial workbook formula source value is not numeric");
}

foundation::Result<double> resolve_formula_value(EvaluationContext& context, std::size_t index);

foundation::Result<double> resolve_referenced_value(EvaluationContext& context,
                                                    std::string_view row_id, std::size_t column,
                                                    bool formula_rows_only) {
  if (!formula_rows_only) {
    if (const auto row = context.data_rows.find(row_id); row != context.data_rows.end()) {
      return source_numeric_value(context.sheet, row->second, column);
    }
  }
  if (const auto definition = formula_cell(context, row_id, column)) {
    return resolve_formula_value(context, *definition);
  }
  return workbook_error("financial workbook formula row reference is missing");
}

foundation::Result<double> raw_value(EvaluationContext& context, std::size_t index) {
  const FormulaCellDefinition& definition = context.definitions[index];
  const std::size_t column = definition.column_index;
  if (const auto* aggregate = std::get_if<FormulaValueKind::Aggregate>(&definition.kind.alternative)) {
    double sum = -0.0;
    for (const std::size_t row : aggregate->source_rows) {
      auto value = source_numeric_value(context.sheet, row, column);
      if (!value) return value;
      sum += *value;
    }
    if (aggregate->function == FinancialAggregateFunction::Sum) return sum;
    return sum / static_cast<double>(aggregate->source_rows.size());
  }
  if (const auto* percentage =
          std::get_if<FormulaValueKind::PercentageOf>(&definition.kind.alternative)) {
    const double factor = percentage->percentage / 100.0;
    auto value = resolve_referenced_value(context, percentage->base_row_id, column, false);
    if (!value) return value;
    return *value * factor;
  }
  const auto& row_ids = std::get<FormulaValueKind::TotalOf>(definition.kind.alternative).row_ids;
  double sum = 0.0;
  for (const std::string& row_id : row_ids) {
    auto value = resolve_referenced_value(context, row_id, column, true);
    if (!value) return value;
    sum += *value;
  }
  return sum;
}

foundation::Result<double> resolve_formula_value(EvaluationContext& context, std::size_t index) {
  if (context.states[index] == EvaluationState::InProgress) {
    return workbook_error("financial workbook formulas contain a circular reference");
  }
  if (context.states[index] == EvaluationState::Finished) {
    if (!context.values[index]) return workbook_error("financial workbook formula value is missing");
    return *context.values[index];
  }
  context.states[index] = EvaluationState::InProgress;
  auto x = raw_value(context, index);
  if (!x) return x;
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxFormulaMagnitude) {
    return workbook_error("financial workbook formula result is out of bounds");
  }
  const double value = std::round(*x * 1e12) / 1e12;
  context.values[index] = value;
  context.states[index] = EvaluationState::Finished;
  return value;
}

// The percentage in fixed notation with 12 decimals, trailing zeros and point removed.
std::string percentage_text(double percentage) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, percentage, std::chars_format::fixed, 12);
  std::string text(buffer, written.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

foundation::Result<std::string> expression(const EvaluationContext& context,
                                           const FormulaCellDefinition& definition) {
  const std::size_t column = definition.column_index;
  if (const auto* aggregate = std::get_if<FormulaValueKind::Aggregate>(&definition.kind.alternative)) {
    std::vector<std::size_t> rows;
    for (const std::size_t row : aggregate->source_rows) rows.push_back(row + 2);
    std::ranges::sort(rows);
    std::string ranges;
    for (std::size_t start = 0; start < rows.size();) {
      std::size_t end = start;
      while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1) ++end;
      if (!ranges.empty()) ranges += ",";
      ranges += cell_reference(column, rows[start]);
      if (end > start) ranges += ":" + cell_reference(column, rows[end]);
      start = end + 1;
    }
    const char* function =
        aggregate->function == FinancialAggregateFunction::Sum ? "SUM" : "AVERAGE";
    return "=" + std::string(function) + "(" + ranges + ")";
  }
  if (const auto* percentage =
          std::get_if<FormulaValueKind::PercentageOf>(&definition.kind.alternative)) {
    auto reference = row_cell_reference(context, percentage->base_row_id, column, false);
    if (!reference) return reference;
    return "=" + *reference + "*" + percentage_text(percentage->percentage) + "%";
  }
  std::string references;
  for (const std::string& row_id : std::get<FormulaValueKind::TotalOf>(definition.kind.alternative).row_ids) {
    auto reference = row_cell_reference(context, row_id, column, true);
    if (!reference) return reference;
    if (!references.empty()) references += ",";
    references += *reference;
  }
  return "=SUM(" + references + ")";
}

// Identities of the data rows, checked when given.
foundation::Status add_data_rows(EvaluationContext& context, std::set<std::string>& known) {
  const FinancialSheet& sheet = context.sheet;
  if (!sheet.rowIds.empty()) {
    if (sheet.rowIds.size() != sheet.rows.size()) {
      return workbook_error("financial workbook row IDs must match source rows");
    }
    for (std::size_t row = 0; row < sheet.rowIds.size(); ++row) {
      if (auto valid = validate_identifier(sheet.rowIds[row], "source row ID"); !valid) return valid;
      if (!known.insert(sheet.rowIds[row]).second) {
        return workbook_error("financial workbook row IDs must be unique");
      }
      context.data_rows.emplace(sheet.rowIds[row], row);
    }
    return {};
  }
  for (std::size_t row = 0; row < sheet.rows.size(); ++row) {
    const std::string id = "source_row_" + std::to_string(row + 1);
    known.insert(id);
    context.data_rows.emplace(id, row);
  }
  return {};
}

foundation::Result<FormulaCellDefinition> typed_definition(const EvaluationContext& context,
                                                           const TypedFinancialFormulaRow& row,
                                                           std::size_t position,
                                                           std::set<std::string>& known) {
  if (auto valid = validate_identifier(row.rowId, "formula row ID"); !valid) {
    return std::unexpected(valid.error());
  }
  if (!known.insert(row.rowId).second) {
    return workbook_error("financial workbook row IDs must be unique");
  }
  FormulaCellDefinition definition{row.rowId, row.label, {}, {}, position, 0, {}};
  std::string_view column;
  if (const auto* percentage = std::get_if<FinancialCalculation::PercentageOf>(&row.calculation.alternative)) {
    if (!std::isfinite(percentage->percentage) || !(percentage->percentage > 0) ||
        percentage->percentage > 100) {
      return workbook_error("financial workbook percentage must be above 0 and at most 100");
    }
    if (auto valid = validate_identifier(percentage->baseRowId, "percentage base row ID"); !valid) {
      return std::unexpected(valid.error());
    }
    definition.kind.alternative =
        FormulaValueKind::PercentageOf{percentage->percentage, percentage->baseRowId};
    definition.operation = FinancialFormulaOperation::PercentageOf;
    column = percentage->column;
  } else if (const auto* total = std::get_if<FinancialCalculation::TotalOf>(&row.calculation.alternative)) {
    if (total->rowIds.empty() || total->rowIds.size() > kMaxTotalReferences) {
      return workbook_error("financial workbook total row references are invalid");
    }
    std::set<std::string_view> seen;
    for (const std::string& id : total->rowIds) {
      if (auto valid = validate_identifier(id, "total row ID"); !valid) {
        return std::unexpected(valid.error());
      }
      if (!seen.insert(id).second) {
        return workbook_error("financial workbook total row references must be unique");
      }
    }
    definition.kind.alternative = FormulaValueKind::TotalOf{total->rowIds};
    definition.operation = FinancialFormulaOperation::TotalOf;
    column = total->column;
  } else {
    const auto& aggregate = std::get<FinancialCalculation::Aggregate>(row.calculation.alternative);
    if (aggregate.sourceRowIds.empty() || aggregate.sourceRowIds.size() > context.sheet.rows.size()) {
      return workbook_error("financial workbook aggregate source rows are invalid");
    }
    std::set<std::string_view> seen;
    std::vector<std::size_t> rows;
    for (const std::string& id : aggregate.sourceRowIds) {
      if (!seen.insert(id).second) {
        return workbook_error("financial workbook aggregate source rows must be unique");
      }
      const auto found = context.data_rows.find(id);
      if (found == context.data_rows.end()) {
        return workbook_error("financial workbook aggregate source row is missing");
      }
      rows.push_back(found->second);
    }
    definition.kind.alternative = FormulaValueKind::Aggregate{aggregate.function, std::move(rows)};
    definition.operation = FinancialFormulaOperation::Aggregate;
    column = aggregate.column;
  }
  auto index = numeric_column_index(context.sheet.headers, column);
  if (!index) return std::unexpected(index.error());
  definition.column_index = *index;
  definition.column_label = context.sheet.headers[*index].label;
  return definition;
}

foundation::Status legacy_definitions(EvaluationContext& context,
                                      const LegacyFinancialFormulaRow& row, std::size_t position,
                                      std::set<std::string>& known) {
  FinancialAggregateFunction function{};
  if (row.operation == FinancialFormulaOperation::Sum) {
    function = FinancialAggregateFunction::Sum;
  } else if (row.operation == FinancialFormulaOperation::Average) {
    function = FinancialAggregateFunction::Average;
  } else {
    return workbook_error("legacy financial formula operation is not supported");
  }
  // A legacy row covers every data row: without any there is no range to write.
  if (context.sheet.rows.empty()) {
    return workbook_error("financial workbook aggregate source rows are invalid");
  }
  const std::string id = "legacy_formula_" + std::to_string(position + 1);
  known.insert(id);
  std::vector<std::size_t> all_rows(context.sheet.rows.size());
  for (std::size_t row_index = 0; row_index < all_rows.size(); ++row_index) {
    all_rows[row_index] = row_index;
  }
  for (const std::string& column : row.columns) {
    auto index = numeric_column_index(context.sheet.headers, column);
    if (!index) return std::unexpected(index.error());
    context.definitions.push_back({id, row.label, context.sheet.headers[*index].label,
                                   {FormulaValueKind::Aggregate{function, all_rows}}, position,
                                   *index, row.operation});
  }
  return {};
}

}  // namespace

std::string excel_column_name(std::size_t column_index) {
  std::string name;
  std::size_t n = column_index + 1;
  std::size_t d = 0;
  do {
    d = n - 1;
    name.insert(name.begin(), static_cast<char>('A' + d % 26));
    n = d / 26;
  } while (d >= 26);
  return name;
}

foundation::Result<std::size_t> numeric_column_index(const std::vector<FinancialHeader>& headers,
                                                     std::string_view label) {
  for (std::size_t index = 0; index < headers.size(); ++index) {
    if (headers[index].label != label) continue;
    if (!headers[index].plain && headers[index].format != FinancialColumnFormat::Text) return index;
    return workbook_error("financial workbook formulas require numeric columns");
  }
  return workbook_error("financial workbook formula column is missing");
}

foundation::Result<std::vector<ResolvedFormulaCell>> resolved_formula_cells(
    const FinancialSheet& sheet) {
  EvaluationContext context{sheet, {}, {}, {}, {}, {}};
  std::set<std::string> known;
  if (auto added = add_data_rows(context, known); !added) return std::unexpected(added.error());
  for (std::size_t position = 0; position < sheet.formulas.size(); ++position) {
    const auto& row = sheet.formulas[position].row;
    if (const auto* typed = std::get_if<TypedFinancialFormulaRow>(&row)) {
      auto definition = typed_definition(context, *typed, position, known);
      if (!definition) return std::unexpected(definition.error());
      context.definitions.push_back(std::move(*definition));
    } else if (auto added = legacy_definitions(context, std::get<LegacyFinancialFormulaRow>(row),
                                               position, known);
               !added) {
      return std::unexpected(added.error());
    }
  }
  for (std::size_t index = 0; index < context.definitions.size(); ++index) {
    const auto& definition = context.definitions[index];
    context.formula_cells.emplace(std::pair{definition.row_id, definition.column_index}, index);
  }
  context.states.assign(context.definitions.size(), EvaluationState::NotStarted);
  context.values.assign(context.definitions.size(), std::nullopt);
  std::vector<ResolvedFormulaCell> cells;
  for (std::size_t index = 0; index < context.definitions.size(); ++index) {
    auto value = resolve_formula_value(context, index);
    if (!value) return std::unexpected(value.error());
    const FormulaCellDefinition& definition = context.definitions[index];
    auto text = expression(context, definition);
    if (!text) return std::unexpected(text.error());
    cells.push_back({definition.row_id, definition.label, definition.column_label, std::move(*text),
                     definition.formula_position, definition.column_index, *value,
                     definition.operation});
  }
  return cells;
}

void append_formula_results(const FinancialSheet& sheet,
                            const std::vector<ResolvedFormulaCell>& cells,
                            std::vector<FinancialFormulaResult>& results) {
  for (const ResolvedFormulaCell& cell : cells) {
    const FinancialHeader& header = sheet.headers[cell.column_index];
    results.push_back({sheet.sheetName,
                       cell_reference(cell.column_index, sheet.rows.size() + cell.formula_position + 2),
                       cell.label, cell.operation, cell.column_label, cell.value,
                       header.plain ? FinancialColumnFormat::Text : header.format});
  }
}

foundation::Result<std::vector<FinancialFormulaResult>> formula_results(
    const FinancialSheet& primary, const std::vector<FinancialSheet>& additional) {
  std::vector<FinancialFormulaResult> results;
  auto add_sheet = [&](const FinancialSheet& sheet) -> foundation::Status {
    auto cells = resolved_formula_cells(sheet);
    if (!cells) return std::unexpected(cells.error());
    append_formula_results(sheet, *cells, results);
    return {};
  };
  if (auto added = add_sheet(primary); !added) return std::unexpected(added.error());
  for (const FinancialSheet& sheet : additional) {
    if (auto added = add_sheet(sheet); !added) return std::unexpected(added.error());
  }
  return results;
}

foundation::Result<foundation::Json> expected_formula_cells(const FinancialSheet& sheet) {
  auto cells = resolved_formula_cells(sheet);
  if (!cells) return std::unexpected(cells.error());
  foundation::Json expected = foundation::Json::array();
  for (const ResolvedFormulaCell& cell : *cells) {
    const std::size_t row = sheet.rows.size() + cell.formula_position + 1;
    const FinancialHeader& header = sheet.headers[cell.column_index];
    foundation::Json object = foundation::Json::object();
    object["rowId"] = cell.row_id;
    object["row"] = static_cast<std::uint64_t>(row);
    object["columnIndex"] = static_cast<std::uint64_t>(cell.column_index);
    object["cell"] = cell_reference(cell.column_index, row + 1);
    object["expression"] = cell.expression;
    object["calculatedValue"] = cell.value;
    object["numberFormat"] = std::string(
        foundation::enum_text(header.plain ? FinancialColumnFormat::Text : header.format));
    expected.push_back(std::move(object));
  }
  return expected;
}

std::string_view normalize_formula(std::string_view formula) {
  std::string_view trimmed = foundation::trim_white_space(formula);
  if (trimmed.starts_with('=')) trimmed.remove_prefix(1);
  return trimmed;
}

std::string digest_json(const foundation::Json& list) {
  return foundation::digest_compact_json(list);
}

}  // namespace vask::execution::compilers::xlsx_compiler
