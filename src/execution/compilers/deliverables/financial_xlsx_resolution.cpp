#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "a6_tools/paths.hpp"
#include "execution/compilers/deliverable_requests/canonical_xlsx_identifier.hpp"
#include "execution/compilers/deliverables/requested_structure_checks.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

using xlsx_compiler::FinancialCalculation;
using xlsx_compiler::FinancialCell;
using xlsx_compiler::FinancialColumnFormat;
using xlsx_compiler::FinancialFormulaOperation;
using xlsx_compiler::FinancialFormulaRow;
using xlsx_compiler::FinancialHeader;
using xlsx_compiler::FinancialSheet;
using xlsx_compiler::LegacyFinancialFormulaRow;
using xlsx_compiler::TypedFinancialFormulaRow;
using Row = std::vector<FinancialCell>;

constexpr std::size_t kMaxColumns = 64;
constexpr std::string_view kDefaultSheetName = "Summary";

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Trimmed and ASCII lower-cased: how labels and columns are matched.
std::string label_key(std::string_view label) {
  return ascii_lower(foundation::trim_white_space(label));
}

bool is_numeric_header(const FinancialHeader& header) {
  return !header.plain && header.format != FinancialColumnFormat::Text;
}

const FinancialHeader* find_header(const std::vector<FinancialHeader>& headers,
                                   std::string_view column) {
  const std::string key = label_key(column);
  for (const FinancialHeader& header : headers) {
    if (label_key(header.label) == key) return &header;
  }
  return nullptr;
}

// The k-th repeat of `base`: `base`, `separator` and the first number from k whose key is not
// taken yet, the base cut so the whole stays within `max_bytes` (0: no limit). Marks it taken.
template <class KeyOf>
std::string next_unused(std::string_view base, std::size_t k, std::string_view separator,
                        std::set<std::string>& taken, std::size_t max_bytes, KeyOf key_of) {
  for (std::size_t n = k;; ++n) {
    const std::string suffix = std::string(separator) + std::to_string(n);
    std::string stem(base);
    if (max_bytes != 0 && stem.size() + suffix.size() > max_bytes) {
      stem = std::string(foundation::cut_to_byte_limit(stem, max_bytes - suffix.size()));
      while (!stem.empty() && stem.back() == '_') stem.pop_back();
    }
    std::string candidate = stem + suffix;
    if (taken.insert(key_of(candidate)).second) return candidate;
  }
}

DeliverableResult<void> resolve_formula_column(const std::vector<FinancialHeader>& headers,
                                               std::string& column) {
  const FinancialHeader* header = find_header(headers, column);
  if (header == nullptr) return fail("financial workbook formula column is missing");
  if (!is_numeric_header(*header)) return fail("financial workbook formulas require numeric columns");
  column = header->label;
  return {};
}

void canonicalize_all(std::vector<std::string>& ids) {
  for (std::string& id : ids) id = canonical_xlsx_identifier(id);
}

bool within_tolerance(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1.0});
}

// Whether the last row equals a legacy row's sum or average in every one of its columns.
bool matches_legacy_value(const std::vector<FinancialHeader>& headers, const std::vector<Row>& rows,
                          const LegacyFinancialFormulaRow& legacy) {
  if (legacy.columns.empty()) return false;
  if (legacy.operation != FinancialFormulaOperation::Sum &&
      legacy.operation != FinancialFormulaOperation::Average) {
    return false;
  }
  const Row& last = rows.back();
  for (const std::string& column : legacy.columns) {
    std::size_t position = headers.size();
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].label == column) {
        position = i;
        break;
      }
    }
    if (position == headers.size() || position >= last.size()) return false;
    const auto* value = std::get_if<double>(&last[position].value);
    if (value == nullptr) return false;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
      if (position >= rows[r].size()) continue;
      if (const auto* number = std::get_if<double>(&rows[r][position].value)) {
        sum += *number;
        ++count;
      }
    }
    if (count == 0) return false;
    const double expected =
        legacy.operation == FinancialFormulaOperation::Sum ? sum : sum / static_cast<double>(count);
    if (!within_tolerance(*value, expected)) return false;
  }
  return true;
}

std::string_view formula_label(const FinancialFormulaRow& row) {
  if (const auto* typed = std::get_if<TypedFinancialFormulaRow>(&row.row)) return typed->label;
  return std::get<LegacyFinancialFormulaRow>(row.row).label;
}

DeliverableResult<void> normalize_sheet(FinancialSheet& sheet) {
  if (auto normalized =
          normalize_financial_grid(sheet.headers, sheet.rows, sheet.rowIds, sheet.formulas);
      !normalized) {
    return normalized;
  }
  remove_trailing_materialized_formula_rows(sheet.headers, sheet.rows, sheet.rowIds,
                                            sheet.formulas);
  return {};
}

}  // namespace

DeliverableResult<void> normalize_financial_grid(std::vector<FinancialHeader>& headers,
                                                 std::vector<Row>& rows,
                                                 std::vector<std::string>& row_ids,
                                                 std::vector<FinancialFormulaRow>& formulas) {
  std::size_t width = headers.size();
  for (const Row& row : rows) width = std::max(width, row.size());
  if (width < 1 || width > kMaxColumns) {
    return fail("financial workbook sheet dimensions are invalid");
  }
  while (headers.size() < width) {
    headers.push_back(FinancialHeader{"Column " + std::to_string(headers.size() + 1),
                                      FinancialColumnFormat::Text, true});
  }

  // The k-th header of a label becomes "label k", or the next number no header holds, so the
  // relabelled headers never repeat a label.
  std::set<std::string> taken_labels;
  for (const FinancialHeader& header : headers) taken_labels.insert(label_key(header.label));
  std::map<std::string, std::size_t> label_occurrences;
  for (FinancialHeader& header : headers) {
    const std::size_t k = ++label_occurrences[label_key(header.label)];
    if (k == 1) continue;
    header.label = next_unused(foundation::trim_white_space(header.label), k, " ", taken_labels,
                               0, label_key);
    if (header.format == FinancialColumnFormat::Text) header.plain = true;
  }

  for (Row& row : rows) row.resize(width, FinancialCell{std::monostate{}});

  if (row_ids.empty() && !rows.empty()) {
    // Made-up identities: the first cell's identifier or "source_row_{i}"; a repeat takes the
    // next "_n" that no other row holds, within the identifier's 128 bytes.
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string candidate;
      if (const auto* text = std::get_if<std::string>(&rows[i][0].value)) {
        candidate = canonical_xlsx_identifier(*text);
      }
      if (candidate.empty()) candidate = "source_row_" + std::to_string(i + 1);
      candidates.push_back(std::move(candidate));
    }
    std::set<std::string> taken(candidates.begin(), candidates.end());
    std::map<std::string, std::size_t> occurrences;
    const auto same = [](const std::string& text) { return text; };
    for (const std::string& candidate : candidates) {
      const std::size_t k = ++occurrences[candidate];
      row_ids.push_back(k == 1 ? candidate
                               : next_unused(candidate, k, "_", taken, kXlsxIdentifierMaxBytes,
                                             same));
    }
  } else if (!row_ids.empty() || !rows.empty()) {
    if (row_ids.size() != rows.size()) {
      return fail("financial workbook row IDs must match source rows");
    }
    std::set<std::string> used;
    for (std::string& id : row_ids) {
      id = canonical_xlsx_identifier(id);
      if (id.empty() || !used.insert(id).second) {
        return fail("financial workbook row IDs must be unique");
      }
    }
  }

  for (FinancialFormulaRow& formula : formulas) {
    if (auto* typed = std::get_if<TypedFinancialFormulaRow>(&formula.row)) {
      typed->rowId = canonical_xlsx_identifier(typed->rowId);
      if (typed->rowId.empty()) return fail("financial workbook formula row ID is invalid");
      DeliverableResult<void> column = std::visit(
          [&](auto& calculation) -> DeliverableResult<void> {
            using C = std::decay_t<decltype(calculation)>;
            if constexpr (std::is_same_v<C, FinancialCalculation::Aggregate>) {
              canonicalize_all(calculation.sourceRowIds);
            } else if constexpr (std::is_same_v<C, FinancialCalculation::PercentageOf>) {
              calculation.baseRowId = canonical_xlsx_identifier(calculation.baseRowId);
            } else {
              canonicalize_all(calculation.rowIds);
            }
            return resolve_formula_column(headers, calculation.column);
          },
          typed->calculation.alternative);
      if (!column) return column;
      continue;
    }
    auto& legacy = std::get<LegacyFinancialFormulaRow>(formula.row);
    std::vector<std::string> columns;
    for (const std::string& column : legacy.columns) {
      const FinancialHeader* header = find_header(headers, column);
      if (header == nullptr || !is_numeric_header(*header)) continue;
      if (std::find(columns.begin(), columns.end(), header->label) == columns.end()) {
        columns.push_back(header->label);
      }
    }
    legacy.columns = std::move(columns);
  }
  std::erase_if(formulas, [](const FinancialFormulaRow& formula) {
    const auto* legacy = std::get_if<LegacyFinancialFormulaRow>(&formula.row);
    return legacy != nullptr && legacy->columns.empty();
  });
  return {};
}

void remove_trailing_materialized_formula_rows(const std::vector<FinancialHeader>& headers,
                                               std::vector<Row>& rows,
                                               std::vector<std::string>& row_ids,
                                               const std::vector<FinancialFormulaRow>& formulas) {
  for (std::size_t removed = 0; removed < formulas.size(); ++removed) {
    if (rows.empty() || rows.back().empty()) return;
    const auto* first = std::get_if<std::string>(&rows.back().front().value);
    if (first == nullptr) return;
    const std::string key = label_key(*first);
    bool materialized = false;
    for (const FinancialFormulaRow& formula : formulas) {
      if (label_key(formula_label(formula)) == key) {
        materialized = true;
        break;
      }
    }
    if (!materialized && !headers.empty()) {
      for (const FinancialFormulaRow& formula : formulas) {
        const auto* legacy = std::get_if<LegacyFinancialFormulaRow>(&formula.row);
        if (legacy != nullptr && matches_legacy_value(headers, rows, *legacy)) {
          materialized = true;
          break;
        }
      }
    }
    if (!materialized) return;
    rows.pop_back();
    if (row_ids.size() > rows.size()) row_ids.pop_back();
  }
}

DeliverableResult<ResolvedDeliverable> resolve_financial_xlsx(DeliverableEffectContext context,
                                                              FinancialXlsxExportRequest request) {
  const std::string sheet_name =
      nonempty(std::move(request.sheetName)).value_or(std::string(kDefaultSheetName));
  if (request.headers.empty() || request.rows.empty()) {
    return fail("financial workbook requires nonempty headers and rows");
  }
  FinancialSheet primary{sheet_name,
                         std::move(request.headers),
                         std::move(request.rows),
                         std::move(request.rowIds),
                         std::move(request.formulas),
                         nonempty(std::move(request.note))};
  if (auto normalized = normalize_sheet(primary); !normalized) {
    return std::unexpected(std::move(normalized.error()));
  }
  for (FinancialSheet& sheet : request.additionalSheets) {
    if (auto normalized = normalize_sheet(sheet); !normalized) {
      return std::unexpected(std::move(normalized.error()));
    }
  }
  auto root = resolve_destination_root(request.destinationRoot);
  if (!root) return std::unexpected(std::move(root.error()));
  const std::string filename = nonempty(std::move(request.outputFilename))
                                   .value_or(generated_output_filename(sheet_name, "xlsx"));
  if (auto valid = validate_output_filename(filename, "xlsx"); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto target = a6_tools::paths::resolve_new_target(*root, filename);
  if (!target) return std::unexpected(target.error().message());
  if (request.requestedOfficeStructure) {
    if (auto checked = validate_requested_xlsx_structure(*request.requestedOfficeStructure,
                                                         primary, request.additionalSheets);
        !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  ResolvedFinancialXlsx resolved{path_text(*root),
                                 path_text(*target),
                                 std::move(primary),
                                 std::move(request.additionalSheets),
                                 std::move(request.requestedOfficeStructure),
                                 request.openAfterCreate};
  auto value = foundation::run_guarded("deliverable_arguments_invalid",
                                       "deliverable arguments could not be written", [&] {
                                         return resolved_deliverable_json(
                                             ResolvedDeliverableArguments(std::move(resolved)));
                                       });
  if (!value) return std::unexpected(value.error().message);
  auto arguments = arguments::ResolvedExecutionArguments::create(
      kFinancialXlsxCapabilityId, kExportFinancialXlsxOperation, std::move(*value));
  if (!arguments) return std::unexpected(arguments.error().message());
  return effect(std::move(context), *root, *target, std::move(*arguments));
}

}  // namespace vask::execution::compilers
