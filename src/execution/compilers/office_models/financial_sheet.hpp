// The content records of the financial workbook: sheets with typed headers, cells, stable row
// identities, formula rows (typed calculations or the legacy sum/average form) and a note. Plain
// values read from and written to JSON; the evaluation and the writer check what a valid
// workbook must satisfy.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::compilers::xlsx_compiler {

enum class FinancialColumnFormat { Text, Number, Currency, Percentage };
constexpr auto enum_texts(FinancialColumnFormat) {
  using enum FinancialColumnFormat;
  return std::to_array<foundation::EnumText<FinancialColumnFormat>>(
      {{Text, "text"}, {Number, "number"}, {Currency, "currency"}, {Percentage, "percentage"}});
}

enum class FinancialAggregateFunction { Sum, Average };
constexpr auto enum_texts(FinancialAggregateFunction) {
  using enum FinancialAggregateFunction;
  return std::to_array<foundation::EnumText<FinancialAggregateFunction>>(
      {{Sum, "sum"}, {Average, "average"}});
}

enum class FinancialFormulaOperation { Sum, Average, Aggregate, PercentageOf, TotalOf };
constexpr auto enum_texts(FinancialFormulaOperation) {
  using enum FinancialFormulaOperation;
  return std::to_array<foundation::EnumText<FinancialFormulaOperation>>(
      {{Sum, "sum"},
       {Average, "average"},
       {Aggregate, "aggregate"},
       {PercentageOf, "percentage_of"},
       {TotalOf, "total_of"}});
}

// A column header: a bare label (`plain`, format text) or a {label, format} object.
struct FinancialHeader {
  std::string label;
  FinancialColumnFormat format = FinancialColumnFormat::Text;
  bool plain = true;

  friend bool operator==(const FinancialHeader&, const FinancialHeader&) = default;
};

// One cell: text, a number, a boolean or empty (std::monostate).
struct FinancialCell {
  std::variant<std::string, double, bool, std::monostate> value;

  friend bool operator==(const FinancialCell&, const FinancialCell&) = default;
};

// A typed calculation, tagged by "type".
struct FinancialCalculation {
  struct Aggregate {
    static constexpr std::string_view tag = "aggregate";
    // No initializers in the alternatives: they would keep the variant from being
    // default-constructible while the enclosing struct is incomplete.
    FinancialAggregateFunction function;
    std::string column;
    std::vector<std::string> sourceRowIds;
    friend bool operator==(const Aggregate&, const Aggregate&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("Aggregate", required(&Aggregate::function, "function"),
                           required(&Aggregate::column, "column"),
                           required(&Aggregate::sourceRowIds, "sourceRowIds"));
    }
  };
  struct PercentageOf {
    static constexpr std::string_view tag = "percentage_of";
    std::string column;
    std::string baseRowId;
    double percentage;
    friend bool operator==(const PercentageOf&, const PercentageOf&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("PercentageOf", required(&PercentageOf::column, "column"),
                           required(&PercentageOf::baseRowId, "baseRowId"),
                           required(&PercentageOf::percentage, "percentage"));
    }
  };
  struct TotalOf {
    static constexpr std::string_view tag = "total_of";
    std::string column;
    std::vector<std::string> rowIds;
    friend bool operator==(const TotalOf&, const TotalOf&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("TotalOf", required(&TotalOf::column, "column"),
                           required(&TotalOf::rowIds, "rowIds"));
    }
  };

  static constexpr std::string_view tag_key = "type";
  static constexpr std::string_view union_name = "FinancialCalculation";
  std::variant<Aggregate, PercentageOf, TotalOf> alternative;

  friend bool operator==(const FinancialCalculation&, const FinancialCalculation&) = default;
};

struct TypedFinancialFormulaRow {
  std::string rowId;
  std::string label;
  FinancialCalculation calculation;

  friend bool operator==(const TypedFinancialFormulaRow&,
                         const TypedFinancialFormulaRow&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TypedFinancialFormulaRow;
    return closed_record("TypedFinancialFormulaRow", required(&T::rowId, "rowId"),
                         required(&T::label, "label"), required(&T::calculation, "calculation"));
  }
};

struct LegacyFinancialFormulaRow {
  std::string label;
  FinancialFormulaOperation operation = FinancialFormulaOperation::Sum;
  std::vector<std::string> columns;

  friend bool operator==(const LegacyFinancialFormulaRow&,
                         const LegacyFinancialFormulaRow&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LegacyFinancialFormulaRow;
    return closed_record("LegacyFinancialFormulaRow", required(&T::label, "label"),
                         required(&T::operation, "operation"), required(&T::columns, "columns"));
  }
};

// A formula row: typed when it reads as one, otherwise legacy.
struct FinancialFormulaRow {
  std::variant<TypedFinancialFormulaRow, LegacyFinancialFormulaRow> row;

  friend bool operator==(const FinancialFormulaRow&, const FinancialFormulaRow&) = default;
};

// One worksheet. Unknown keys are ignored; a positional array needs at least its first three
// values. Written with "rowIds" left out when empty and "note" null when absent.
struct FinancialSheet {
  std::string sheetName;
  std::vector<FinancialHeader> headers;
  std::vector<std::vector<FinancialCell>> rows;
  std::vector<std::string> rowIds;
  std::vector<FinancialFormulaRow> formulas;
  std::optional<std::string> note;

  friend bool operator==(const FinancialSheet&, const FinancialSheet&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FinancialSheet;
    return open_record("FinancialSheet", required(&T::sheetName, "sheetName"),
                       required(&T::headers, "headers"), required(&T::rows, "rows"),
                       defaulted(&T::rowIds, "rowIds").omit_when_empty(),
                       defaulted(&T::formulas, "formulas"),
                       optional(&T::note, "note").position_may_be_missing());
  }
};

// The union readers: a value that fits no alternative fails with "data did not match any variant
// of untagged enum <name>", whatever the inner error was.
foundation::Status read_financial_header(const foundation::Json& json, FinancialHeader& out);
foundation::Status read_financial_cell(const foundation::Json& json, FinancialCell& out);
foundation::Status read_financial_formula_row(const foundation::Json& json,
                                              FinancialFormulaRow& out);
foundation::Json write_financial_header(const FinancialHeader& header);
foundation::Json write_financial_cell(const FinancialCell& cell);
foundation::Json write_financial_formula_row(const FinancialFormulaRow& row);

}  // namespace vask::execution::compilers::xlsx_compiler

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json, execution::compilers::xlsx_compiler::FinancialHeader& out) {
  return execution::compilers::xlsx_compiler::read_financial_header(json, out);
}
template <>
inline Json write_from(const execution::compilers::xlsx_compiler::FinancialHeader& value) {
  return execution::compilers::xlsx_compiler::write_financial_header(value);
}
template <>
inline Status read_into(const Json& json, execution::compilers::xlsx_compiler::FinancialCell& out) {
  return execution::compilers::xlsx_compiler::read_financial_cell(json, out);
}
template <>
inline Json write_from(const execution::compilers::xlsx_compiler::FinancialCell& value) {
  return execution::compilers::xlsx_compiler::write_financial_cell(value);
}
template <>
inline Status read_into(const Json& json,
                        execution::compilers::xlsx_compiler::FinancialCalculation& out) {
  return execution::web::observations::read_tagged_union(json, out);
}
template <>
inline Json write_from(const execution::compilers::xlsx_compiler::FinancialCalculation& value) {
  return execution::web::observations::write_tagged_union(value);
}
template <>
inline Status read_into(const Json& json,
                        execution::compilers::xlsx_compiler::FinancialFormulaRow& out) {
  return execution::compilers::xlsx_compiler::read_financial_formula_row(json, out);
}
template <>
inline Json write_from(const execution::compilers::xlsx_compiler::FinancialFormulaRow& value) {
  return execution::compilers::xlsx_compiler::write_financial_formula_row(value);
}

}  // namespace vask::foundation::record_detail
