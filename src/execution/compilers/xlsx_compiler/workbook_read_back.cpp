#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "execution/compilers/xlsx_compiler/financial_formula_result.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_scalar_text.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr double kTolerance = 1e-9;
// Attribute values are compared as written: entities are not decoded.
constexpr unsigned kRawParseOptions = pugi::parse_default & ~pugi::parse_escapes;

std::unexpected<foundation::Error> mismatch(std::string message) {
  return foundation::fail(std::string(kCompiledWorkbookMismatch), std::move(message));
}

std::string_view local_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon == nullptr ? std::string_view(name) : std::string_view(colon + 1);
}

// The raw value of the first attribute of `node` with this local name, valid while the document
// lives.
std::optional<std::string_view> attribute_view(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute item : node.attributes()) {
    if (local_name(item.name()) == name) return std::string_view(item.value());
  }
  return std::nullopt;
}

std::optional<std::string> xml_attribute(pugi::xml_node node, std::string_view name) {
  if (const auto value = attribute_view(node, name)) return std::string(*value);
  return std::nullopt;
}

// An unsigned 32-bit decimal: an optional "+" and digits only.
std::optional<std::uint32_t> unsigned_decimal(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t value = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> built_in_format(std::uint32_t id) {
  switch (id) {
    case 2: return "0.00";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    default: return std::nullopt;
  }
}

// Walks every element in document order with its depth; `visit` may fail the walk.
template <class Visit>
foundation::Status walk_elements(pugi::xml_node root, Visit&& visit) {
  struct Walker : pugi::xml_tree_walker {
    Visit& visit;
    foundation::Status status;
    explicit Walker(Visit& v) : visit(v) {}
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element) return true;
      status = visit(node, depth());
      return status.has_value();
    }
  } walker(visit);
  root.traverse(walker);
  return walker.status;
}

foundation::Result<CellFormats> read_cell_formats(const foundation::office_zip::OfficeParts& parts) {
  const auto styles = parts.find("xl/styles.xml");
  if (styles == parts.end()) return mismatch("compiled workbook styles are missing");
  pugi::xml_document document;
  const auto parsed =
      document.load_buffer(styles->second.data(), styles->second.size(), kRawParseOptions);
  if (!parsed) {
    return mismatch(std::string("compiled workbook styles are invalid: ") + parsed.description());
  }
  std::map<std::uint32_t, std::string> custom;
  CellFormats formats;
  std::optional<int> cell_xfs_depth;
  auto walked = walk_elements(document, [&](pugi::xml_node node, int depth) -> foundation::Status {
    if (cell_xfs_depth && depth <= *cell_xfs_depth) cell_xfs_depth.reset();
    const std::string_view name = local_name(node.name());
    if (name == "cellXfs") {
      cell_xfs_depth = depth;
    } else if (name == "numFmt") {
      const auto id = unsigned_decimal(xml_attribute(node, "numFmtId"));
      if (!id) return mismatch("compiled workbook number format ID is invalid");
      auto code = xml_attribute(node, "formatCode");
      if (!code) return mismatch("compiled workbook number format code is missing");
      custom[*id] = std::move(*code);
    } else if (name == "xf" && cell_xfs_depth) {
      const auto id = unsigned_decimal(xml_attribute(node, "numFmtId"));
      if (!id) return mismatch("compiled workbook cell format ID is invalid");
      const auto found = custom.find(*id);
      formats.push_back(found != custom.end() ? std::optional(found->second) : built_in_format(*id));
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (formats.empty()) return mismatch("compiled workbook cell formats are missing");
  return formats;
}

bool source_value_matches(const FinancialCell& cell, const SpreadsheetValue* value) {
  using Kind = SpreadsheetValue::Kind;
  if (const auto* text = std::get_if<std::string>(&cell.value)) {
    return value != nullptr && value->display_text() == *text;
  }
  if (const auto* number = std::get_if<double>(&cell.value)) {
    if (value == nullptr) return false;
    const auto reading = numeric_value(*value);
    return reading && std::fabs(*reading - *number) <= kTolerance;
  }
  if (const auto* flag = std::get_if<bool>(&cell.value)) {
    return value != nullptr && value->kind == Kind::Boolean && (value->number != 0) == *flag;
  }
  return value == nullptr || value->kind == Kind::Empty;
}

std::size_t non_blank_formulas(const FormulaRange& formulas) {
  std::size_t count = 0;
  for (const auto& [position, text] : formulas.cells) {
    if (!foundation::trim_white_space(text).empty()) ++count;
  }
  return count;
}

std::optional<std::uint32_t> fits_32_bits(std::uint64_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// digest_json of the JSON form of the data rows, its compact text written directly: building the
// value of a large sheet costs far more than hashing its text.
std::string source_rows_digest(const std::vector<std::vector<FinancialCell>>& rows) {
  std::string text = "[";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row > 0) text += ',';
    text += '[';
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      if (column > 0) text += ',';
      const FinancialCell& cell = rows[row][column];
      if (const auto* value = std::get_if<std::string>(&cell.value)) {
        foundation::append_json_string(text, *value);
      } else if (const auto* number = std::get_if<double>(&cell.value)) {
        foundation::append_json_double(text, *number);  // null when not finite
      } else if (const auto* flag = std::get_if<bool>(&cell.value)) {
        text += *flag ? "true" : "false";
      } else {
        text += "null";
      }
    }
    text += ']';
  }
  text += ']';
  return foundation::sha256_hex(text);
}

foundation::Json header_labels(const FinancialSheet& sheet) {
  foundation::Json labels = foundation::Json::array();
  for (const FinancialHeader& header : sheet.headers) labels.push_back(header.label);
  return labels;
}

// The per-sheet object shared by the expectation and the evidence.
foundation::Json sheet_summary(const FinancialSheet& sheet, const foundation::Json& expected_cells,
                               std::string calculated_values_digest) {
  foundation::Json summary = foundation::Json::object();
  summary["sheetName"] = sheet.sheetName;
  summary["headerCount"] = static_cast<std::uint64_t>(sheet.headers.size());
  summary["headerDigest"] = digest_json(header_labels(sheet));
  summary["sourceRowCount"] = static_cast<std::uint64_t>(sheet.rows.size());
  summary["sourceRowsDigest"] = source_rows_digest(sheet.rows);
  summary["formulaCount"] = static_cast<std::uint64_t>(expected_cells.size());
  summary["formulaExpressionsDigest"] = digest_json(expected_cells);
  summary["calculatedValuesDigest"] = std::move(calculated_values_digest);
  return summary;
}

// Checks one expected sheet against the file; returns the numbers read from its formula cells.
foundation::Result<foundation::Json> verify_sheet(const SpreadsheetReader& reader,
                                                  const foundation::office_zip::OfficeParts& parts,
                                                  const CellFormats& formats,
                                                  const FinancialSheet& sheet, std::size_t k) {
  // One pass reads both ranges, so a failure is reported as the data's.
  auto contents = reader.sheet(k);
  if (!contents) {
    return mismatch("compiled workbook data could not be reopened: " + contents.error().message);
  }
  const ValueRange* values = &contents->values;
  const FormulaRange* formulas = &contents->formulas;
  for (std::size_t column = 0; column < sheet.headers.size(); ++column) {
    const auto c = fits_32_bits(column);
    if (!c) return mismatch("compiled workbook column overflowed");
    const SpreadsheetValue* value = values->at(0, *c);
    if (value == nullptr || value->display_text() != sheet.headers[column].label) {
      return mismatch("compiled workbook header did not match");
    }
  }
  for (std::size_t row = 0; row < sheet.rows.size(); ++row) {
    if (sheet.rows[row].empty()) continue;
    const auto r = fits_32_bits(static_cast<std::uint64_t>(row) + 1);
    if (!r) return mismatch("compiled workbook row overflowed");
    for (std::size_t column = 0; column < sheet.rows[row].size(); ++column) {
      const auto c = fits_32_bits(column);
      if (!c) return mismatch("compiled workbook column overflowed");
      if (!source_value_matches(sheet.rows[row][column], values->at(*r, *c))) {
        return mismatch("compiled workbook source value did not match");
      }
    }
  }
  auto expected = expected_formula_cells(sheet);
  if (!expected) return std::unexpected(expected.error());
  if (auto styled = verify_formula_number_formats(parts, k, *expected, formats); !styled) {
    return std::unexpected(styled.error());
  }
  foundation::Json read_back = foundation::Json::array();
  for (const foundation::Json& cell : *expected) {
    const foundation::Json& row = cell["row"];
    const foundation::Json& column = cell["columnIndex"];
    if (!row.is_number_integer() || (!row.is_number_unsigned() && row.get<std::int64_t>() < 0)) {
      return mismatch("formula expectation row is invalid");
    }
    if (!column.is_number_integer() ||
        (!column.is_number_unsigned() && column.get<std::int64_t>() < 0)) {
      return mismatch("formula expectation column is invalid");
    }
    const auto r = fits_32_bits(row.get<std::uint64_t>());
    if (!r) return mismatch("formula expectation row overflowed");
    const auto c = fits_32_bits(column.get<std::uint64_t>());
    if (!c) return mismatch("formula expectation column overflowed");
    if (!cell["expression"].is_string()) return mismatch("formula expectation expression is invalid");
    const std::string* stored = formulas->at(*r, *c);
    if (normalize_formula(stored == nullptr ? std::string_view() : std::string_view(*stored)) !=
        normalize_formula(cell["expression"].get_ref<const std::string&>())) {
      return mismatch("compiled workbook formula expression did not match");
    }
    const SpreadsheetValue* value = values->at(*r, *c);
    const auto reading = value == nullptr ? std::nullopt : numeric_value(*value);
    if (!reading) return mismatch("compiled workbook calculated value is missing");
    if (!cell["calculatedValue"].is_number()) return mismatch("formula expected value is invalid");
    if (std::fabs(*reading - cell["calculatedValue"].get<double>()) > kTolerance) {
      return mismatch("compiled workbook calculated value did not match");
    }
    read_back.push_back(*reading);
  }
  if (non_blank_formulas(*formulas) != expected->size()) {
    return mismatch("compiled workbook contains an unexpected formula");
  }
  return sheet_summary(sheet, *expected, digest_json(read_back));
}

}  // namespace

std::optional<double> numeric_value(const SpreadsheetValue& value) {
  if (value.kind == SpreadsheetValue::Kind::Float) return value.number;
  const std::string text = value.display_text();
  double number = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

foundation::Status verify_workbook(std::string_view bytes, std::size_t sheet_count,
                                   std::uint32_t formula_count) {
  auto reader = SpreadsheetReader::open(bytes);
  if (!reader) return mismatch("compiled workbook could not be reopened: " + reader.error().message);
  if (reader->sheet_names().size() != sheet_count) {
    return mismatch("compiled workbook sheet count did not match");
  }
  std::uint32_t total = 0;
  for (std::size_t sheet = 0; sheet < sheet_count; ++sheet) {
    auto contents = reader->sheet(sheet);
    if (!contents) {
      return mismatch("compiled workbook data could not be reopened: " + contents.error().message);
    }
    const std::size_t found = non_blank_formulas(contents->formulas);
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - total;
    total += found > room ? room : static_cast<std::uint32_t>(found);
  }
  if (total != formula_count) return mismatch("compiled workbook formula count did not match");
  return {};
}

foundation::Status verify_formula_number_formats(const foundation::office_zip::OfficeParts& parts,
                                                 std::size_t sheet_position,
                                                 const foundation::Json& expected_cells,
                                                 const CellFormats& cell_formats) {
  const auto part = parts.find("xl/worksheets/sheet" + std::to_string(sheet_position + 1) + ".xml");
  if (part == parts.end()) return mismatch("compiled workbook worksheet XML is missing");
  pugi::xml_document document;
  const auto parsed = document.load_buffer(part->second.data(), part->second.size(), kRawParseOptions);
  if (!parsed) {
    return mismatch(std::string("compiled workbook worksheet styles are invalid: ") +
                    parsed.description());
  }
  // Only the expected formula cells' styles are kept: a sheet holds many more cells.
  std::map<std::string, std::optional<std::uint64_t>, std::less<>> styles;
  for (const foundation::Json& cell : expected_cells) {
    if (cell["cell"].is_string()) styles.emplace(cell["cell"].get<std::string>(), std::nullopt);
  }
  auto walked = walk_elements(document, [&](pugi::xml_node node, int) -> foundation::Status {
    if (local_name(node.name()) != "c") return {};
    const auto reference = attribute_view(node, "r");
    if (!reference) return {};
    const auto wanted = styles.find(*reference);
    if (wanted == styles.end()) return {};
    std::uint64_t style = 0;
    if (const auto s = attribute_view(node, "s")) {
      const auto read = std::from_chars(s->data(), s->data() + s->size(), style);
      if (s->empty() || read.ec != std::errc() || read.ptr != s->data() + s->size()) style = 0;
    }
    wanted->second = style;
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  for (const foundation::Json& cell : expected_cells) {
    if (!cell["cell"].is_string()) return mismatch("formula expectation cell is invalid");
    const foundation::Json& format_name = cell["numberFormat"];
    std::optional<std::string_view> expected_code;
    if (format_name.is_string()) {
      if (auto format = foundation::find_enum<FinancialColumnFormat>(
              format_name.get_ref<const std::string&>())) {
        expected_code = number_format_code(*format);
      }
    }
    if (!expected_code) return mismatch("formula expectation number format is invalid");
    const auto style = styles.find(cell["cell"].get_ref<const std::string&>());
    if (style == styles.end() || !style->second || *style->second >= cell_formats.size() ||
        !cell_formats[*style->second]) {
      return mismatch("compiled workbook formula number format is missing");
    }
    if (*cell_formats[*style->second] != *expected_code) {
      return mismatch("compiled workbook formula number format did not match");
    }
  }
  return {};
}

foundation::Result<foundation::Json> verify_workbook_semantics(
    std::string_view bytes, const FinancialSheet& primary,
    const std::vector<FinancialSheet>& additional) {
  auto parts = foundation::office_zip::read_zip(bytes);
  if (!parts) return std::unexpected(parts.error());
  auto formats = read_cell_formats(*parts);
  if (!formats) return std::unexpected(formats.error());
  std::vector<const FinancialSheet*> sheets{&primary};
  for (const FinancialSheet& sheet : additional) sheets.push_back(&sheet);
  auto reader = SpreadsheetReader::open(std::move(*parts));
  if (!reader) return mismatch("compiled workbook could not be reopened: " + reader.error().message);
  bool names_match = reader->sheet_names().size() == sheets.size();
  for (std::size_t k = 0; names_match && k < sheets.size(); ++k) {
    names_match = reader->sheet_names()[k] == sheets[k]->sheetName;
  }
  if (!names_match) return mismatch("compiled workbook sheet identities did not match");
  foundation::Json per_sheet = foundation::Json::array();
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    auto summary = verify_sheet(*reader, reader->parts(), *formats, *sheets[k], k);
    if (!summary) return std::unexpected(summary.error());
    per_sheet.push_back(std::move(*summary));
  }
  foundation::Json evidence = foundation::Json::object();
  evidence["sheetCount"] = static_cast<std::uint64_t>(sheets.size());
  evidence["sheets"] = std::move(per_sheet);
  for (const char* flag : {"headersMatched", "sourceRowsMatched", "formulaExpressionsMatched",
                           "calculatedValuesMatched", "numberFormatsMatched"}) {
    evidence[flag] = true;
  }
  return evidence;
}

foundation::Result<foundation::Json> semantic_expectation(
    const FinancialSheet& primary, const std::vector<FinancialSheet>& additional) {
  std::vector<const FinancialSheet*> sheets{&primary};
  for (const FinancialSheet& sheet : additional) sheets.push_back(&sheet);
  foundation::Json per_sheet = foundation::Json::array();
  for (const FinancialSheet* sheet : sheets) {
    auto expected = expected_formula_cells(*sheet);
    if (!expected) return std::unexpected(expected.error());
    auto results = formula_results(*sheet, {});
    if (!results) return std::unexpected(results.error());
    per_sheet.push_back(
        sheet_summary(*sheet, *expected, digest_json(foundation::write_json_value(*results))));
  }
  foundation::Json expectation = foundation::Json::object();
  expectation["sheetCount"] = static_cast<std::uint64_t>(sheets.size());
  expectation["sheets"] = std::move(per_sheet);
  return expectation;
}

}  // namespace vask::execution::compilers::xlsx_compiler
