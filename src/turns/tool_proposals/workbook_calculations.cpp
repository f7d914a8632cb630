#include "turns/tool_proposals/workbook_calculations.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/model_values.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using internal::ascii_lower;
using internal::equals_ignoring_ascii_case;

std::unexpected<ToolProposalError> refused() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

std::string without_dollars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '$') out += c;
  }
  return out;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The row number of a cell reference such as "$C$11": after its letters, "+" and digits.
std::optional<std::uint64_t> cell_row_number(std::string_view reference) {
  const std::string text = without_dollars(reference);
  std::size_t i = 0;
  while (i < text.size() && is_ascii_letter(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return std::nullopt;
  std::uint64_t number = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i]) || number > (UINT64_MAX - 9) / 10) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return number;
}

// The column letters of a cell reference: "$" removed, trailing digits stripped, upper-cased.
std::string cell_column_letters(std::string_view reference) {
  std::string text = without_dollars(reference);
  while (!text.empty() && is_digit(text.back())) text.pop_back();
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The header a column reference names, or nothing.
const XlsxHeader* resolve_column(std::string_view reference, const std::vector<XlsxHeader>& headers,
                                 std::size_t row_count) {
  const std::size_t colon = reference.find(':');
  if (colon != std::string_view::npos) {
    const auto first = cell_row_number(reference.substr(0, colon));
    const auto last = cell_row_number(reference.substr(colon + 1));
    if (!first || !last || *first != 2 || *last != row_count + 1) return nullptr;
  }
  const std::string_view trimmed = foundation::trim_white_space(reference);
  for (const XlsxHeader& header : headers) {
    if (equals_ignoring_ascii_case(trimmed, header.label) ||
        equals_ignoring_ascii_case(trimmed, header.key)) {
      return &header;
    }
  }
  std::string letters = cell_column_letters(reference.substr(0, colon));
  if (colon != std::string_view::npos &&
      letters != cell_column_letters(reference.substr(colon + 1))) {
    return nullptr;
  }
  if (letters.empty()) return nullptr;
  std::uint64_t position = 0;
  for (char c : letters) {
    if (c < 'A' || c > 'Z' || position > (UINT64_MAX - 26) / 26) return nullptr;
    position = position * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
  }
  if (position == 0 || position > headers.size()) return nullptr;
  return &headers[position - 1];
}

// The column reference text: a column member, else "columns" holding one string.
std::optional<std::string> take_column_reference(Json& calculation) {
  if (auto column = take_first_string(calculation, {"column", "columnId", "column_id"})) {
    return column;
  }
  const auto columns = take_first_value(calculation, {"columns"});
  if (!columns) return std::nullopt;
  if (columns->is_string()) return columns->get<std::string>();
  if (columns->is_array() && columns->size() == 1 && columns->front().is_string()) {
    return columns->front().get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> mapped_function(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "sum" || lower == "total") return "sum";
  if (lower == "avg" || lower == "mean" || lower == "average") return "average";
  return std::nullopt;
}

Json aggregate_object(std::string function, const std::string& column,
                      const std::vector<std::string>& source_rows) {
  Json object = Json::object();
  object["type"] = "aggregate";
  object["function"] = std::move(function);
  object["column"] = column;
  object["sourceRowIds"] = source_rows;
  return object;
}

// The percentage as a number: a JSON number, or a decimal text with trailing "%" signs.
std::optional<Json> percentage_value(const Json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && number > 0 && number <= 100) return value;
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = foundation::trim_white_space(value.get_ref<const std::string&>());
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  const auto number = parse_xlsx_number(text);
  if (!number || *number <= 0 || *number > 100) return std::nullopt;
  return Json(*number);
}

// The base row text: a string or number, or an array holding one string (the schema's
// `references` may be written either way).
std::optional<std::string> take_base_row(Json& calculation) {
  const auto base = take_first_value(calculation, {"baseRowId", "base_row_id", "base", "references"});
  if (!base) return std::nullopt;
  Json single = *base;
  if (single.is_array() && single.size() == 1 && single.front().is_string()) {
    single = single.front();
  }
  Json holder = Json::object();
  holder["base"] = std::move(single);
  return take_first_string(holder, {"base"});
}

}  // namespace

bool has_raw_xlsx_formula_key(const Json& entry) {
  for (std::string_view key : {"formula", "expression", "excelFormula", "excel_formula"}) {
    if (entry.contains(key)) return true;
  }
  return false;
}

ToolProposalResult<Json> normalize_typed_xlsx_calculation(Json calculation,
                                                         const std::vector<XlsxHeader>& headers,
                                                         const XlsxRowIdentities& rows) {
  if (!calculation.is_object() || has_raw_xlsx_formula_key(calculation)) return refused();
  const auto operation_text = take_first_string(calculation, {"type", "operation", "kind"});
  if (!operation_text) return refused();
  std::string operation = ascii_lower(*operation_text);
  std::optional<std::string> implied_function;
  if (mapped_function(operation)) {
    implied_function = operation;
    operation = "aggregate";
  }

  const auto reference = take_column_reference(calculation);
  if (!reference) return refused();
  const XlsxHeader* header = resolve_column(*reference, headers, rows.row_ids.size());
  if (!header || !header->is_numeric()) return refused();
  const std::string& column = header->label;

  if (operation == "totalof" || operation == "total_of" || operation == "grand_total") {
    if (auto sources = take_first_value(calculation, {"sourceRowIds", "source_row_ids"})) {
      auto source_rows = normalized_xlsx_aggregate_source_row_ids(sources, rows);
      if (!source_rows) return std::unexpected(source_rows.error());
      return aggregate_object("sum", column, *source_rows);
    }
    const auto references = take_first_value(
        calculation, {"rowIds", "row_ids", "baseRowId", "base_row_id", "rows", "references"});
    auto row_ids = normalized_xlsx_reference_ids(references, nullptr);
    if (!row_ids) return std::unexpected(row_ids.error());
    Json object = Json::object();
    object["type"] = "total_of";
    object["column"] = column;
    object["rowIds"] = *row_ids;
    return object;
  }

  if (operation == "subtotal" || operation == "aggregate") {
    std::optional<std::string> function = take_first_string(calculation, {"function", "aggregate"});
    if (!function) function = implied_function;
    const std::optional<std::string> mapped = function ? mapped_function(*function) : "sum";
    if (!mapped) return refused();
    const auto sources =
        take_first_value(calculation, {"sourceRowIds", "source_row_ids", "rows", "references"});
    auto source_rows = normalized_xlsx_aggregate_source_row_ids(sources, rows);
    if (!source_rows) return std::unexpected(source_rows.error());
    return aggregate_object(*mapped, column, *source_rows);
  }

  if (operation == "percent_of" || operation == "percentageof" || operation == "percentage_of") {
    const auto base = take_base_row(calculation);
    if (!base) return refused();
    const std::string base_id = canonical_xlsx_identifier(*base);
    if (base_id.empty()) return refused();
    const auto percentage = take_first_value(calculation, {"percentage", "percent", "rate"});
    if (!percentage) return refused();
    auto value = percentage_value(*percentage);
    if (!value) return refused();
    Json object = Json::object();
    object["type"] = "percentage_of";
    object["column"] = column;
    object["baseRowId"] = base_id;
    object["percentage"] = std::move(*value);
    return object;
  }
  return refused();
}

}  // namespace vask::turns::tool_proposals
