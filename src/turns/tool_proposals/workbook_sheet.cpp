#include "turns/tool_proposals/workbook_sheet.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/model_values.hpp"
#include "turns/tool_proposals/workbook_cells.hpp"
#include "turns/tool_proposals/workbook_formulas.hpp"
#include "turns/tool_proposals/workbook_row_references.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using internal::ascii_lower;
using internal::equals_ignoring_ascii_case;
using Row = std::vector<Json>;

constexpr std::array<std::string_view, 5> kHeaderAliases{"headers", "columns", "columnNames",
                                                         "column_names", "fields"};
constexpr std::array<std::string_view, 17> kRowAliases{
    "rows",    "data",    "records", "values",      "matrix",       "table",
    "items",   "lineItems", "line_items", "rates", "lanes",     "actionItems",
    "action_items", "actions", "tasks", "categories", "entries"};
constexpr std::array<std::string_view, 20> kCarriedMetadataKeys{
    "sheetName",       "sheet_name",      "name",           "title",          "formulas",
    "formulaRows",     "rowIds",          "row_ids",        "note",           "notes",
    "disclosure",      "outputFilename",  "output_filename", "filename",      "fileName",
    "additionalSheets", "additional_sheets", "sheets",       "openAfterCreate", "open_after_create"};

std::unexpected<ToolProposalError> refused() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

bool is_one_of(std::string_view key, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Moves the outer "sheets" list's first sheet up, with the workbook settings beside it.
ToolProposalStatus unfold_primary_sheets(Json& sheet) {
  Json sheets = sheet["sheets"];
  foundation::json_swap_remove(sheet, "sheets");
  if (!sheets.is_array() || sheets.empty() || sheets.size() > 4 ||
      !std::all_of(sheets.begin(), sheets.end(), [](const Json& s) { return s.is_object(); })) {
    return refused();
  }
  Json first = std::move(sheets[0]);
  for (std::string_view key : {"outputFilename", "openAfterCreate"}) {
    if (const auto found = sheet.find(std::string(key)); found != sheet.end()) {
      first[std::string(key)] = *found;
    }
  }
  first["additionalSheets"] = Json(sheets.begin() + 1, sheets.end());
  sheet = std::move(first);
  return {};
}

// The key of the wrapper to peel, or nothing when the sheet itself holds the table.
std::optional<std::string> wrapper_key(const Json& sheet) {
  for (std::string_view key : {"workbook", "spreadsheet", "table", "sheet"}) {
    const auto found = sheet.find(std::string(key));
    if (found != sheet.end() && found->is_object()) return std::string(key);
  }
  if (const auto data = sheet.find("data");
      data != sheet.end() && data->is_object() && has_xlsx_tabular_key(*data)) {
    return "data";
  }
  if (has_xlsx_tabular_key(sheet)) return std::nullopt;
  std::optional<std::string> only;
  for (auto member = sheet.begin(); member != sheet.end(); ++member) {
    if (is_xlsx_workbook_metadata_key(member.key()) || is_xlsx_aggregate_key(member.key()) ||
        !member->is_object()) {
      continue;
    }
    if (only) return std::nullopt;
    only = member.key();
  }
  return only;
}

void peel_wrappers(Json& sheet, std::optional<std::string>& name_candidate) {
  for (int depth = 0; depth < 4; ++depth) {
    const auto key = wrapper_key(sheet);
    if (!key) return;
    Json inner = sheet[*key];
    if (!is_one_of(*key, std::array<std::string_view, 5>{"data", "table", "sheet", "workbook",
                                                          "spreadsheet"}) &&
        !name_candidate) {
      name_candidate = humanize_xlsx_header(*key);
    }
    for (std::string_view carried : kCarriedMetadataKeys) {
      const std::string name(carried);
      if (!inner.contains(name) && sheet.contains(name)) inner[name] = sheet[name];
    }
    sheet = std::move(inner);
  }
}

// The raw header values of whatever the headers alias held.
std::vector<Json> header_values(const std::optional<Json>& taken) {
  std::vector<Json> values;
  if (!taken) return values;
  if (taken->is_string()) {
    const std::string& text = taken->get_ref<const std::string&>();
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find_first_of(",\t|", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view piece =
          foundation::trim_white_space(std::string_view(text).substr(start, end - start));
      if (!piece.empty()) values.emplace_back(std::string(piece));
      start = end + 1;
    }
  } else if (taken->is_array()) {
    values = taken->get<std::vector<Json>>();
  } else if (taken->is_object()) {
    bool single = false;
    for (const char* key : {"label", "title", "name", "header"}) {
      const auto found = taken->find(key);
      single = single || (found != taken->end() && found->is_string());
    }
    if (single) {
      values.push_back(*taken);
    } else {
      for (auto entry = taken->begin(); entry != taken->end(); ++entry) {
        values.push_back(Json{{"key", entry.key()}, {"label", *entry}});
      }
    }
  }
  return values;
}

bool header_matches(const XlsxHeader& header, std::string_view name) {
  return equals_ignoring_ascii_case(name, header.key) ||
         equals_ignoring_ascii_case(name, header.label);
}

// The value an object row holds for `header`: under a member named like its key, else like its
// label (ASCII case ignored), as header discovery matched it.
Json object_row_cell(const Json& row, const XlsxHeader& header) {
  for (const std::string* wanted : {&header.key, &header.label}) {
    for (auto member = row.begin(); member != row.end(); ++member) {
      if (equals_ignoring_ascii_case(member.key(), *wanted)) return normalize_xlsx_cell(*member);
    }
  }
  return Json(nullptr);
}

// Adds a header for every key of the object rows that no header matches.
ToolProposalStatus discover_headers(const Json& rows, std::vector<XlsxHeader>& headers) {
  for (const Json& row : rows) {
    for (auto member = row.begin(); member != row.end(); ++member) {
      const bool known = std::any_of(headers.begin(), headers.end(), [&](const XlsxHeader& h) {
        return header_matches(h, member.key());
      });
      if (known) continue;
      if (headers.size() >= kXlsxMaxColumns) return refused();
      headers.push_back(XlsxHeader{member.key(), humanize_xlsx_header(member.key()), std::nullopt});
    }
  }
  return {};
}

Row scalar_row(const Json& value) { return Row{normalize_xlsx_cell(value)}; }

Row normalized_row(const Json& elements) {
  Row row;
  for (const Json& element : elements) row.push_back(normalize_xlsx_cell(element));
  return row;
}

// The headers made of a first row of texts.
std::vector<XlsxHeader> headers_from_first_row(const Row& first) {
  std::vector<XlsxHeader> headers;
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string label;
    if (first[i].is_string()) {
      const std::string_view text = foundation::trim_white_space(first[i].get_ref<const std::string&>());
      if (!text.empty() && text.find('\0') == std::string_view::npos) {
        label = std::string(internal::first_characters(text, kXlsxTextMaxCharacters));
      }
    }
    if (label.empty()) label = default_xlsx_header_label(i);
    headers.push_back(XlsxHeader{label, label, std::nullopt});
  }
  return headers;
}

ToolProposalResult<std::vector<Row>> read_rows(Json& sheet, std::vector<XlsxHeader>& headers) {
  const std::optional<Json> taken = take_first_value(sheet, kRowAliases);
  std::vector<Row> rows;
  if (!taken) {
    const std::vector<Json> flat = flat_xlsx_object_rows(sheet);
    if (flat.empty()) return refused();
    if (headers.empty()) {
      headers = {XlsxHeader{"key", "Key", std::nullopt}, XlsxHeader{"value", "Value", std::nullopt}};
    }
    for (const Json& row : flat) rows.push_back(normalized_row(row));
    return rows;
  }
  const Json& value = *taken;
  if (value.is_null() || value.is_boolean() || value.is_number()) {
    rows.push_back(scalar_row(value));
  } else if (value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const Json& r) { return r.is_object(); })) {
    if (auto discovered = discover_headers(value, headers); !discovered) {
      return std::unexpected(discovered.error());
    }
    for (const Json& record : value) {
      Row row;
      for (const XlsxHeader& header : headers) row.push_back(object_row_cell(record, header));
      rows.push_back(std::move(row));
    }
  } else if (value.is_array()) {
    if (std::all_of(value.begin(), value.end(), [](const Json& r) { return r.is_array(); })) {
      for (const Json& elements : value) rows.push_back(normalized_row(elements));
    } else {
      rows.push_back(normalized_row(value));
    }
    if (headers.empty() && first_xlsx_row_looks_like_headers(rows)) {
      headers = headers_from_first_row(rows.front());
      rows.erase(rows.begin());
    }
  } else if (value.is_object() &&
             std::all_of(value.begin(), value.end(), [](const Json& c) { return c.is_array(); })) {
    if (headers.empty()) {
      std::vector<std::string> keys;
      for (auto column = value.begin(); column != value.end(); ++column) keys.push_back(column.key());
      std::sort(keys.begin(), keys.end());
      for (const std::string& key : keys) {
        headers.push_back(XlsxHeader{key, humanize_xlsx_header(key), std::nullopt});
      }
    }
    std::size_t length = 0;
    for (const Json& column : value) length = std::max(length, column.size());
    for (std::size_t i = 0; i < length; ++i) {
      Row row;
      for (const XlsxHeader& header : headers) {
        const auto column = value.find(header.key);
        row.push_back(column != value.end() && i < column->size()
                          ? normalize_xlsx_cell((*column)[i])
                          : Json(nullptr));
      }
      rows.push_back(std::move(row));
    }
  } else if (value.is_object() && !headers.empty()) {
    Row row;
    for (const XlsxHeader& header : headers) row.push_back(object_row_cell(value, header));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Numbers repeated labels (compared without ASCII case) with the first " N" suffix that no label
// of the sheet uses; the first occurrence of each label keeps its text.
void number_repeated_labels(std::vector<XlsxHeader>& headers) {
  std::set<std::string> used;
  std::vector<bool> repeated;
  for (XlsxHeader& header : headers) {
    header.label = std::string(foundation::trim_white_space(header.label));
    repeated.push_back(!used.insert(ascii_lower(header.label)).second);
  }
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (!repeated[i]) continue;
    for (std::size_t n = 2;; ++n) {
      const std::string suffix = " " + std::to_string(n);
      std::string candidate = std::string(internal::first_characters(
                                  headers[i].label, kXlsxTextMaxCharacters - suffix.size())) +
                              suffix;
      if (used.insert(ascii_lower(candidate)).second) {
        headers[i].label = std::move(candidate);
        break;
      }
    }
  }
}

void infer_number_formats(std::vector<XlsxHeader>& headers, const std::vector<Row>& rows) {
  for (std::size_t column = 0; column < headers.size(); ++column) {
    if (headers[column].format) continue;
    bool any_number = false;
    bool only_numbers = true;
    for (const Row& row : rows) {
      if (row[column].is_number()) {
        any_number = true;
      } else if (!row[column].is_null()) {
        only_numbers = false;
      }
    }
    if (any_number && only_numbers) headers[column].format = "number";
  }
}

// `base` with the first "_N" suffix not in `used`, as an identifier of at most 128 bytes.
std::string suffixed_identifier(const std::string& base, std::set<std::string>& used) {
  for (std::size_t n = 2;; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    std::string stem = base.substr(0, std::min(base.size(), kXlsxIdentifierMaxBytes - suffix.size()));
    while (!stem.empty() && stem.back() == '_') stem.pop_back();
    std::string candidate = stem + suffix;
    if (used.insert(candidate).second) return candidate;
  }
}

XlsxRowIdentities row_identities(const std::optional<Json>& model_ids, const std::vector<Row>& rows) {
  XlsxRowIdentities identities;
  for (const Row& row : rows) {
    identities.first_cell_ids.push_back(
        !row.empty() && row.front().is_string()
            ? canonical_xlsx_identifier(row.front().get_ref<const std::string&>())
            : std::string());
  }
  if (model_ids && model_ids->is_array() && model_ids->size() == rows.size()) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const Json& element : *model_ids) {
      if (!element.is_string()) break;
      std::string id = canonical_xlsx_identifier(element.get_ref<const std::string&>());
      if (id.empty() || !seen.insert(id).second) break;
      ids.push_back(std::move(id));
    }
    if (ids.size() == rows.size()) {
      identities.row_ids = std::move(ids);
      return identities;
    }
  }
  // Each identifier keeps its first occurrence; repeats take the first unused suffix.
  std::set<std::string> used;
  std::vector<bool> repeated;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& first = identities.first_cell_ids[i];
    identities.row_ids.push_back(first.empty() ? "source_row_" + std::to_string(i + 1) : first);
    repeated.push_back(!used.insert(identities.row_ids.back()).second);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (repeated[i]) identities.row_ids[i] = suffixed_identifier(identities.row_ids[i], used);
  }
  return identities;
}

std::optional<std::string> read_output_filename(Json& sheet) {
  const auto name =
      take_first_string(sheet, {"outputFilename", "output_filename", "filename", "fileName"});
  if (!name || name->size() <= 5 || !name->ends_with(".xlsx") ||
      name->find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

bool first_xlsx_row_looks_like_headers(const std::vector<Row>& rows) {
  if (rows.size() < 2 || rows.front().empty()) return false;
  for (const Json& cell : rows.front()) {
    if (!cell.is_string() ||
        cell.get_ref<const std::string&>().find_first_of("0123456789") != std::string::npos) {
      return false;
    }
  }
  return std::any_of(rows.begin() + 1, rows.end(), [](const Row& row) {
    return std::any_of(row.begin(), row.end(), [](const Json& cell) { return cell.is_number(); });
  });
}

ToolProposalResult<Json> normalize_xlsx_sheet_value(Json sheet, bool primary) {
  if (sheet.is_array()) sheet = Json{{"data", std::move(sheet)}};
  if (!sheet.is_object()) return refused();
  if (primary && sheet.contains("sheets")) {
    if (auto unfolded = unfold_primary_sheets(sheet); !unfolded) {
      return std::unexpected(unfolded.error());
    }
  }
  std::optional<std::string> name_candidate;
  peel_wrappers(sheet, name_candidate);

  std::vector<XlsxHeader> headers = build_xlsx_header_records(
      header_values(take_first_value(sheet, kHeaderAliases)), 0, kXlsxMaxColumns + 1);
  if (headers.size() > kXlsxMaxColumns) return refused();
  auto rows = read_rows(sheet, headers);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->size() > kXlsxMaxRows || headers.empty() ||
      headers.size() > kXlsxMaxColumns ||
      std::any_of(rows->begin(), rows->end(),
                  [&](const Row& row) { return row.size() != headers.size(); })) {
    return refused();
  }
  number_repeated_labels(headers);
  const XlsxRowIdentities identities =
      row_identities(take_first_value(sheet, {"rowIds", "row_ids"}), *rows);
  Json formulas = take_first_value(sheet, {"formulas", "formulaRows"}).value_or(Json::array());
  infer_number_formats(headers, *rows);
  if (auto normalized = normalize_xlsx_formulas(formulas, headers, identities); !normalized) {
    return std::unexpected(normalized.error());
  }

  std::string sheet_name;
  if (const auto name = take_first_string(sheet, {"sheetName", "sheet_name", "name", "title"})) {
    sheet_name = sanitize_xlsx_sheet_name(*name);
  }
  if (sheet_name.empty() && name_candidate) sheet_name = sanitize_xlsx_sheet_name(*name_candidate);
  if (sheet_name.empty()) sheet_name = "Summary";

  Json note(nullptr);
  if (const auto text = take_first_string(sheet, {"note", "notes", "disclosure"})) {
    const std::string_view trimmed = foundation::trim_white_space(*text);
    if (!trimmed.empty() && trimmed.find('\0') == std::string_view::npos) {
      note = std::string(foundation::trim_white_space(
          internal::first_characters(trimmed, kXlsxTextMaxCharacters)));
    }
  }

  Json out = Json::object();
  out["sheetName"] = std::move(sheet_name);
  Json header_array = Json::array();
  for (const XlsxHeader& header : headers) header_array.push_back(xlsx_header_value(header));
  out["headers"] = std::move(header_array);
  Json row_array = Json::array();
  for (Row& row : *rows) row_array.push_back(Json(std::move(row)));
  out["rows"] = std::move(row_array);
  out["rowIds"] = identities.row_ids;
  out["formulas"] = std::move(formulas);
  out["note"] = std::move(note);
  if (!primary) return out;

  if (auto filename = read_output_filename(sheet)) out["outputFilename"] = std::move(*filename);
  const auto open = take_first_value(sheet, {"openAfterCreate", "open_after_create"});
  if (open && !open->is_boolean()) return refused();
  out["openAfterCreate"] = open ? *open : Json(false);
  Json additional = Json::array();
  if (auto taken = take_first_value(sheet, {"additionalSheets", "additional_sheets", "sheets"})) {
    if (!taken->is_array() || taken->size() > kXlsxMaxAdditionalSheets) return refused();
    for (Json& element : *taken) {
      if (!element.is_object()) return refused();
      auto normalized = normalize_xlsx_sheet_value(std::move(element), false);
      if (!normalized) return std::unexpected(normalized.error());
      additional.push_back(std::move(*normalized));
    }
  }
  out["additionalSheets"] = std::move(additional);
  return out;
}

}  // namespace vask::turns::tool_proposals
