#include "execution/documents/spreadsheet/xls_sheets.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

std::optional<WorkbookCell> cell_from(const foundation::Json& value) {
  if (value.is_null()) return WorkbookCell{std::monostate{}};
  if (value.is_boolean()) return WorkbookCell{value.get<bool>()};
  if (value.is_number_integer()) return WorkbookCell{value.get<std::int64_t>()};
  if (value.is_number_float()) return WorkbookCell{value.get<double>()};
  if (value.is_string()) return WorkbookCell{value.get<std::string>()};
  return std::nullopt;
}

}  // namespace

ExtractionResult<std::vector<BoundedSheet>> read_xls_sheets(std::string_view bytes,
                                                            const DocumentReaderProgram& reader) {
  auto answer = run_document_reader(reader, "xls", bytes);
  if (!answer) return extraction_failure(std::move(answer.error()));
  const auto malformed = [] {
    return extraction_failure(
        DocumentExtractionError::invalid("document reader answer is malformed"));
  };
  const auto sheets = answer->find("sheets");
  if (sheets == answer->end() || !sheets->is_array()) return malformed();
  std::vector<BoundedSheet> out;
  for (const foundation::Json& sheet : *sheets) {
    if (out.size() == kMaxWorkbookSheets) break;
    if (!sheet.is_object() || !sheet.contains("name") || !sheet["name"].is_string() ||
        !sheet.contains("rows") || !sheet["rows"].is_array() ||
        sheet["rows"].size() > kMaxSheetRowsRead) {
      return malformed();
    }
    BoundedSheet read;
    read.name = sheet["name"].get<std::string>();
    for (const foundation::Json& row : sheet["rows"]) {
      if (!row.is_array() || row.size() > kMaxSheetColumns) return malformed();
      std::vector<WorkbookCell> cells;
      for (const foundation::Json& value : row) {
        auto cell = cell_from(value);
        if (!cell) return malformed();
        cells.push_back(std::move(*cell));
      }
      read.rows.push_back(std::move(cells));
    }
    out.push_back(std::move(read));
  }
  return out;
}

}  // namespace vask::execution::documents::spreadsheet
