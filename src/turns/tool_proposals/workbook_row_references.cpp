#include "turns/tool_proposals/workbook_row_references.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "turns/tool_proposals/workbook_cells.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

// The elements of a reference value: a string as a list of one, an array as itself.
std::optional<std::vector<Json>> reference_elements(const Json& value) {
  if (value.is_string()) return std::vector<Json>{value};
  if (value.is_array()) return value.get<std::vector<Json>>();
  return std::nullopt;
}

// The canonical identifiers of `elements`, each a string with a non-empty one, none repeated.
std::optional<std::vector<std::string>> distinct_identifiers(const std::vector<Json>& elements) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const Json& element : elements) {
    if (!element.is_string()) return std::nullopt;
    std::string id = canonical_xlsx_identifier(element.get_ref<const std::string&>());
    if (id.empty() || !seen.insert(id).second) return std::nullopt;
    ids.push_back(std::move(id));
  }
  return ids;
}

bool same_set(const std::vector<std::string>& ids, const std::vector<std::string>& candidates) {
  const std::set<std::string> wanted(ids.begin(), ids.end());
  const std::set<std::string> offered(candidates.begin(), candidates.end());
  return wanted.size() == ids.size() && offered.size() == candidates.size() && wanted == offered;
}

}  // namespace

ToolProposalResult<std::vector<std::string>> normalized_xlsx_reference_ids(
    const std::optional<Json>& value, const std::vector<std::string>* allowed) {
  const auto refused = std::unexpected(ToolProposalError::invalid_arguments());
  if (!value) return refused;
  const auto elements = reference_elements(*value);
  if (!elements) return refused;
  auto ids = distinct_identifiers(*elements);
  if (!ids || ids->empty()) return refused;
  if (allowed) {
    for (const std::string& id : *ids) {
      if (std::find(allowed->begin(), allowed->end(), id) == allowed->end()) return refused;
    }
  }
  return std::move(*ids);
}

ToolProposalResult<std::vector<std::string>> normalized_xlsx_aggregate_source_row_ids(
    const std::optional<Json>& value, const XlsxRowIdentities& rows) {
  if (!value || value->is_null()) return rows.row_ids;
  if (auto referenced = normalized_xlsx_reference_ids(value, &rows.row_ids)) return referenced;
  if (const auto elements = reference_elements(*value)) {
    const auto ids = distinct_identifiers(*elements);
    if (ids && !ids->empty() &&
        (same_set(*ids, rows.row_ids) || same_set(*ids, rows.first_cell_ids))) {
      return rows.row_ids;
    }
  }
  return std::unexpected(ToolProposalError::invalid_arguments());
}

bool is_xlsx_workbook_metadata_key(std::string_view key) {
  static constexpr std::array<std::string_view, 20> kMetadataKeys{
      "name",           "note",            "title",           "notes",
      "rowIds",         "sheets",          "row_ids",         "formulas",
      "filename",       "fileName",        "sheetName",       "sheet_name",
      "disclosure",     "formulaRows",     "outputFilename",  "output_filename",
      "openAfterCreate", "additionalSheets", "additional_sheets", "open_after_create"};
  return std::find(kMetadataKeys.begin(), kMetadataKeys.end(), key) != kMetadataKeys.end();
}

std::vector<Json> flat_xlsx_object_rows(const Json& sheet) {
  std::vector<Json> rows;
  if (!sheet.is_object()) return rows;
  for (auto entry = sheet.begin(); entry != sheet.end(); ++entry) {
    if (is_xlsx_workbook_metadata_key(entry.key()) || is_xlsx_aggregate_key(entry.key()) ||
        entry->is_array() || entry->is_object()) {
      continue;
    }
    rows.push_back(Json::array({entry.key(), *entry}));
  }
  return rows;
}

}  // namespace vask::turns::tool_proposals
