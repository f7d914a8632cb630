#include "execution/documents/spreadsheet/sheet_cells.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "execution/documents/ascii_text.hpp"
#include "execution/documents/pdf/table_markdown.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const std::string* cell_of(const foundation::Json& record, const std::string& header) {
  const auto found = record.find(header);
  if (found == record.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

std::string cell_value(const WorkbookCell& cell) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t value) const { return std::to_string(value); }
    std::string operator()(double value) const { return number_text(value); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(const CellError& error) const { return error.name; }
  };
  return std::visit(Visitor{}, cell);
}

std::string bounded_cell(std::string_view text) {
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    if (characters == kMaxCellCharacters) break;
    ++characters;
  }
  return std::string(foundation::trim_white_space(text.substr(0, end)));
}

std::optional<double> parse_number(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::size_t at = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; at < body.size(); ++at) {
    if (is_digit(body[at])) {
      ++digits;
    } else if (body[at] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
    ++at;
    if (at < body.size() && (body[at] == '+' || body[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < body.size() && is_digit(body[at])) ++at;
    if (at == exponent_start) return std::nullopt;
  }
  if (at != body.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large is infinite, too small is zero: the nearest doubles.
    const std::size_t e = body.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string column_type(const std::vector<foundation::Json>& records, const std::string& header) {
  bool any = false;
  bool numbers = true;
  bool booleans = true;
  for (const foundation::Json& record : records) {
    const std::string* cell = cell_of(record, header);
    if (cell == nullptr || cell->empty()) continue;
    any = true;
    if (numbers && !parse_number(*cell)) numbers = false;
    if (booleans && !equals_ignoring_ascii_case(*cell, "true") &&
        !equals_ignoring_ascii_case(*cell, "false")) {
      booleans = false;
    }
  }
  if (!any) return "empty";
  if (numbers) return "number";
  if (booleans) return "boolean";
  return "text";
}

std::vector<std::string> numeric_aggregates(const std::vector<std::string>& headers,
                                            const std::vector<foundation::Json>& records) {
  std::vector<std::string> lines;
  for (const std::string& header : headers) {
    std::size_t count = 0;
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    for (const foundation::Json& record : records) {
      const std::string* cell = cell_of(record, header);
      if (cell == nullptr) continue;
      const std::optional<double> value = parse_number(*cell);
      if (!value) continue;
      ++count;
      sum += *value;
      if (!std::isnan(*value)) {
        min = std::min(min, *value);
        max = std::max(max, *value);
      }
    }
    if (count == 0) continue;
    lines.push_back(fmt::format("{}: count {}, sum {}, min {}, max {}", header, count,
                                number_text(sum), number_text(min), number_text(max)));
  }
  return lines;
}

SheetTable sheet_table(const std::vector<std::vector<std::string>>& rows, std::size_t header_row,
                       std::size_t width) {
  std::vector<std::string> raw = rows[header_row];
  raw.resize(width);
  SheetTable table;
  table.headers = pdf::unique_headers(raw);
  for (std::size_t r = header_row + 1; r < rows.size(); ++r) {
    std::vector<std::string> cells = rows[r];
    if (cells.size() > width) cells.resize(width);
    table.records.push_back(pdf::table_record(table.headers, cells));
  }
  return table;
}

}  // namespace vask::execution::documents::spreadsheet
