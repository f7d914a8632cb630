#include "turns/tool_proposals/workbook_formulas.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/model_values.hpp"
#include "turns/tool_proposals/workbook_calculations.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using internal::ascii_lower;

std::unexpected<ToolProposalError> refused() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

std::string read_label(Json& entry, std::string_view fallback) {
  const auto taken = take_first_string(entry, {"label", "name", "title"});
  if (!taken) return std::string(fallback);
  const std::string_view text = foundation::trim_white_space(*taken);
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::string(fallback);
  return std::string(internal::first_characters(text, kXlsxTextMaxCharacters));
}

std::string read_row_id(Json& entry, const std::string& label) {
  const auto taken = take_first_string(entry, {"rowId", "row_id", "id"});
  return canonical_xlsx_identifier(taken ? *taken : label);
}

Json typed_row(std::string row_id, std::string label, Json calculation) {
  Json row = Json::object();
  row["rowId"] = std::move(row_id);
  row["label"] = std::move(label);
  row["calculation"] = std::move(calculation);
  return row;
}

bool is_sheet_row_id(const Json& value, const XlsxRowIdentities& rows) {
  return value.is_string() && std::find(rows.row_ids.begin(), rows.row_ids.end(),
                                        value.get_ref<const std::string&>()) != rows.row_ids.end();
}

Json aggregate_sum(const Json& column, std::vector<std::string> source_rows) {
  Json calculation = Json::object();
  calculation["type"] = "aggregate";
  calculation["function"] = "sum";
  calculation["column"] = column;
  calculation["sourceRowIds"] = std::move(source_rows);
  return calculation;
}

// The columns of a legacy entry that name numeric headers, as header labels.
Json legacy_columns(const std::optional<Json>& taken, const std::vector<XlsxHeader>& headers) {
  std::vector<Json> elements;
  if (taken && taken->is_array()) {
    elements = taken->get<std::vector<Json>>();
  } else if (taken) {
    elements.push_back(*taken);
  }
  Json columns = Json::array();
  for (Json element : elements) {
    if (element.is_array() && element.size() == 1) element = Json(element.front());
    if (!element.is_string()) continue;
    const std::string wanted =
        ascii_lower(foundation::trim_white_space(element.get_ref<const std::string&>()));
    const XlsxHeader* found = nullptr;
    for (const XlsxHeader& header : headers) {
      if (ascii_lower(header.label) == wanted) {
        found = &header;
        break;
      }
    }
    if (!found) {
      for (const XlsxHeader& header : headers) {
        if (ascii_lower(header.key) == wanted) {
          found = &header;
          break;
        }
      }
    }
    if (found && found->is_numeric()) columns.push_back(found->label);
  }
  return columns;
}

std::optional<Json> legacy_row(Json entry, const std::vector<XlsxHeader>& headers) {
  const auto operation_text = take_first_string(entry, {"operation", "function", "type"});
  if (!operation_text) return std::nullopt;
  const std::string operation = ascii_lower(*operation_text);
  std::string mapped;
  if (operation == "sum" || operation == "total") {
    mapped = "sum";
  } else if (operation == "average" || operation == "avg" || operation == "mean") {
    mapped = "average";
  } else {
    return std::nullopt;
  }
  std::string label = read_label(entry, mapped == "sum" ? "Total" : "Average");
  Json columns = legacy_columns(take_first_value(entry, {"columns", "column", "fields"}), headers);
  if (columns.empty()) return std::nullopt;
  Json row = Json::object();
  row["label"] = std::move(label);
  row["operation"] = std::move(mapped);
  row["columns"] = std::move(columns);
  return row;
}

// Canonical identifiers of formula rows (by row id and by label) to their row ids; an empty
// text marks an identifier that names two rows.
using ReferenceIndex = std::map<std::string, std::string>;

ReferenceIndex build_reference_index(const std::vector<Json>& rows) {
  ReferenceIndex index;
  for (const Json& row : rows) {
    const auto row_id = row.find("rowId");
    if (row_id == row.end() || !row_id->is_string()) continue;
    const std::string& id = row_id->get_ref<const std::string&>();
    std::vector<std::string> keys{canonical_xlsx_identifier(id)};
    if (const auto label = row.find("label"); label != row.end() && label->is_string()) {
      keys.push_back(canonical_xlsx_identifier(label->get_ref<const std::string&>()));
    }
    for (const std::string& key : keys) {
      if (key.empty()) continue;
      const auto [slot, inserted] = index.emplace(key, id);
      if (!inserted && slot->second != id) slot->second.clear();
    }
  }
  return index;
}

std::optional<std::string> resolve_reference(const ReferenceIndex& index, const std::string& key) {
  const auto found = index.find(key);
  if (found == index.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

ToolProposalStatus link_total(Json& calculation, const ReferenceIndex& index,
                              const XlsxRowIdentities& rows) {
  const auto row_ids = calculation.find("rowIds");
  if (row_ids == calculation.end() || !row_ids->is_array()) return refused();
  std::vector<std::string> resolved;
  std::vector<std::string> data_rows;
  bool all_resolved = true;
  bool all_data_rows = true;
  for (const Json& element : *row_ids) {
    if (!element.is_string()) return refused();
    const std::string key = canonical_xlsx_identifier(element.get_ref<const std::string&>());
    if (key.empty()) return refused();
    const auto target = resolve_reference(index, key);
    all_resolved = all_resolved && target.has_value();
    const std::string value = target.value_or(key);
    if (std::find(resolved.begin(), resolved.end(), value) != resolved.end()) return refused();
    resolved.push_back(value);
    if (std::find(rows.row_ids.begin(), rows.row_ids.end(), key) == rows.row_ids.end()) {
      all_data_rows = false;
    } else {
      data_rows.push_back(key);
    }
  }
  if (resolved.empty()) return refused();
  if (all_resolved) {
    *row_ids = resolved;
    return {};
  }
  if (all_data_rows) {
    calculation = aggregate_sum(calculation.value("column", Json(nullptr)), data_rows);
    return {};
  }
  return refused();
}

void link_percentage(Json& calculation, const ReferenceIndex& index,
                     const std::vector<std::string>& earlier_peers,
                     const XlsxRowIdentities& rows) {
  Json& base = calculation["baseRowId"];
  const std::string key = canonical_xlsx_identifier(base.get_ref<const std::string&>());
  if (auto target = resolve_reference(index, key)) {
    base = *target;
  } else if (earlier_peers.size() == 1 && !is_sheet_row_id(base, rows)) {
    // A base that names a data row stays; only an unknown one falls back to the single peer.
    base = earlier_peers.front();
  }
}

ToolProposalStatus link_rows(std::vector<Json>& built, const XlsxRowIdentities& rows) {
  const ReferenceIndex index = build_reference_index(built);
  for (std::size_t i = 0; i < built.size(); ++i) {
    const auto found = built[i].find("calculation");
    if (found == built[i].end() || !found->is_object()) continue;
    Json& calculation = *found;
    const auto type = calculation.find("type");
    if (type == calculation.end() || !type->is_string()) continue;
    std::vector<std::string> earlier_peers;
    for (std::size_t j = 0; j < i; ++j) {
      const auto peer = built[j].find("calculation");
      const auto row_id = built[j].find("rowId");
      if (peer == built[j].end() || !peer->is_object() || row_id == built[j].end() ||
          !row_id->is_string()) {
        continue;
      }
      const auto column = peer->find("column");
      if (column != peer->end() && column->is_string() && calculation.contains("column") &&
          *column == calculation["column"]) {
        earlier_peers.push_back(row_id->get<std::string>());
      }
    }
    const std::string kind = type->get<std::string>();
    if (kind == "total_of") {
      if (auto linked = link_total(calculation, index, rows); !linked) return linked;
    } else if (kind == "percentage_of" && calculation.contains("baseRowId") &&
               calculation["baseRowId"].is_string()) {
      link_percentage(calculation, index, earlier_peers, rows);
    }
  }
  return {};
}

}  // namespace

ToolProposalStatus normalize_xlsx_formulas(Json& formulas, const std::vector<XlsxHeader>& headers,
                                           const XlsxRowIdentities& rows) {
  if (!formulas.is_array()) {
    formulas = Json::array();
    return {};
  }
  std::vector<Json> entries = std::move(formulas).get<std::vector<Json>>();
  if (entries.size() > kXlsxFormulaEntriesExamined) entries.resize(kXlsxFormulaEntriesExamined);
  std::vector<Json> built;
  for (Json& entry : entries) {
    if (!entry.is_object()) continue;
    if (has_raw_xlsx_formula_key(entry)) return refused();
    std::optional<Json> calculation;
    if (const auto found = entry.find("calculation"); found != entry.end()) {
      calculation = std::move(*found);
      foundation::json_swap_remove(entry, "calculation");
    }
    if (calculation && calculation->is_object()) {
      std::string label = read_label(entry, "Calculated total");
      std::string row_id = read_row_id(entry, label);
      if (row_id.empty()) continue;
      auto normalized = normalize_typed_xlsx_calculation(std::move(*calculation), headers, rows);
      if (!normalized) return std::unexpected(normalized.error());
      built.push_back(typed_row(std::move(row_id), std::move(label), std::move(*normalized)));
    } else if (!calculation && (entry.contains("type") || entry.contains("kind"))) {
      std::string label = read_label(entry, "Total");
      std::string row_id = read_row_id(entry, label);
      if (row_id.empty()) continue;
      auto normalized = normalize_typed_xlsx_calculation(std::move(entry), headers, rows);
      if (!normalized) return std::unexpected(normalized.error());
      Json& result = *normalized;
      const auto row_ids = result.find("rowIds");
      if (result["type"] == "total_of" && row_ids != result.end() && !row_ids->empty() &&
          std::all_of(row_ids->begin(), row_ids->end(),
                      [&](const Json& id) { return is_sheet_row_id(id, rows); })) {
        result = aggregate_sum(result.value("column", Json(nullptr)),
                               row_ids->get<std::vector<std::string>>());
      }
      built.push_back(typed_row(std::move(row_id), std::move(label), std::move(result)));
    } else if (auto row = legacy_row(std::move(entry), headers)) {
      built.push_back(std::move(*row));
    }
  }
  if (auto linked = link_rows(built, rows); !linked) return linked;
  formulas = Json(std::move(built));
  return {};
}

}  // namespace vask::turns::tool_proposals
