#include "execution/documents/spreadsheet/xlsx_sheets.hpp"

#include <libxml/xmlreader.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "execution/documents/ascii_text.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

namespace office_zip = foundation::office_zip;

// Text gathered for one cell value, formula or string: enough bytes for 4,096 characters.
constexpr std::size_t kMaxGatheredBytes = 4 * kMaxCellCharacters;

std::unexpected<DocumentExtractionError> invalid(std::string message) {
  return extraction_failure(DocumentExtractionError::invalid(std::move(message)));
}

// "BC12" to its 1-based column and row; none when malformed.
struct CellReference {
  std::uint64_t column = 0;
  std::uint64_t row = 0;
};
std::optional<CellReference> parse_reference(std::string_view text) {
  CellReference ref;
  std::size_t at = 0;
  while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && at < 3) {
    ref.column = ref.column * 26 + static_cast<std::uint64_t>(text[at] - 'A' + 1);
    ++at;
  }
  if (at == 0 || at == text.size()) return std::nullopt;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9' || ref.row > 10'000'000) return std::nullopt;
    ref.row = ref.row * 10 + static_cast<std::uint64_t>(text[at] - '0');
  }
  if (ref.row == 0) return std::nullopt;
  return ref;
}

std::optional<std::uint64_t> parse_index(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void gather(std::string& target, const char* text) {
  if (text == nullptr || target.size() >= kMaxGatheredBytes) return;
  target.append(text, std::min(std::strlen(text), kMaxGatheredBytes - target.size()));
}

// A streaming XML reader over one part, refusing document types and entity references.
class PartReader {
 public:
  static ExtractionResult<std::unique_ptr<PartReader>> open(std::string_view package,
                                                            const std::string& name) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    auto stream = office_zip::PartStream::open(package, name, kMaxStreamedPartBytes);
    if (!stream) return invalid(stream.error().message);
    auto reader = std::unique_ptr<PartReader>(new PartReader(std::move(*stream)));
    reader->reader_ = xmlReaderForIO(&PartReader::read_callback, nullptr, reader.get(), nullptr,
                                     "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                  XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    if (reader->reader_ == nullptr) return invalid("XLSX part could not be read");
    xmlTextReaderSetStructuredErrorHandler(reader->reader_, &PartReader::ignore_error, nullptr);
    return reader;
  }

  ~PartReader() {
    if (reader_ != nullptr) xmlFreeTextReader(reader_);
  }

  // The next node; false at the end. Errors: the stream's, or "XLSX sheet XML is malformed".
  ExtractionResult<bool> next() {
    const int status = xmlTextReaderRead(reader_);
    if (stream_error_) return invalid(*stream_error_);
    if (status < 0) return invalid("XLSX sheet XML is malformed");
    if (status == 0) return false;
    const int type = xmlTextReaderNodeType(reader_);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
        type == XML_READER_TYPE_ENTITY) {
      return invalid("XLSX part declares entities");
    }
    return true;
  }

  int type() const { return xmlTextReaderNodeType(reader_); }
  bool empty_element() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  std::string_view name() const {
    const xmlChar* name = xmlTextReaderConstLocalName(reader_);
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
  }
  std::optional<std::string> attribute(const char* name) const {
    xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
  }
  const char* text() const {
    return reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
  }

 private:
  explicit PartReader(office_zip::PartStream stream) : stream_(std::move(stream)) {}

  static int read_callback(void* context, char* buffer, int length) {
    auto* self = static_cast<PartReader*>(context);
    auto count = self->stream_.read(buffer, static_cast<std::size_t>(length));
    if (!count) {
      self->stream_error_ = count.error().message;
      return -1;
    }
    return static_cast<int>(*count);
  }
  static void ignore_error(void*, xmlErrorPtr) {}

  office_zip::PartStream stream_;
  xmlTextReaderPtr reader_ = nullptr;
  std::optional<std::string> stream_error_;
};

bool is_element(const PartReader& reader) { return reader.type() == XML_READER_TYPE_ELEMENT; }
bool is_end(const PartReader& reader) { return reader.type() == XML_READER_TYPE_END_ELEMENT; }
bool is_text(const PartReader& reader) {
  return reader.type() == XML_READER_TYPE_TEXT ||
         reader.type() == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
         reader.type() == XML_READER_TYPE_WHITESPACE;
}

// A cell kept while reading: its value, or the index of its shared string, and its formula.
struct ReadCell {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  WorkbookCell value;
  std::optional<std::uint64_t> shared_string;
  std::string formula;
};

CellError error_cell(std::string_view text) {
  static const std::map<std::string_view, std::string_view> kNames = {
      {"#DIV/0!", "Div0"}, {"#N/A", "NA"},     {"#NAME?", "Name"},   {"#NULL!", "Null"},
      {"#NUM!", "Num"},    {"#REF!", "Ref"},   {"#VALUE!", "Value"}, {"#GETTING_DATA", "GettingData"}};
  const auto found = kNames.find(text);
  return CellError{std::string(found == kNames.end() ? "Value" : found->second)};
}

// The kept cells of one sheet and the window they fall in.
struct SheetCells {
  std::vector<ReadCell> cells;
  std::optional<std::uint64_t> first_row;
  std::uint64_t first_column = UINT64_MAX;
  std::uint64_t last_column = 0;

  void keep(ReadCell cell) {
    if (!first_row) first_row = cell.row;
    last_column = std::max(last_column, cell.column);
    if (cell.column < first_column) {
      first_column = cell.column;
      std::erase_if(cells, [&](const ReadCell& c) {
        return c.column >= first_column + kMaxSheetColumns;
      });
    }
    if (cell.column < first_column + kMaxSheetColumns) cells.push_back(std::move(cell));
  }
};

struct CellInProgress {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::string type;
  std::string value;
  std::string formula;
  std::string inline_text;
};

ExtractionResult<SheetCells> read_sheet_cells(std::string_view package, const std::string& part) {
  auto opened = PartReader::open(package, part);
  if (!opened) return extraction_failure(std::move(opened.error()));
  PartReader& reader = **opened;
  SheetCells sheet;
  std::uint64_t row = 0;
  std::uint64_t next_column = 1;
  std::optional<CellInProgress> cell;
  enum class Gathering { none, value, formula, inline_text } gathering = Gathering::none;
  int phonetic_depth = 0;
  for (;;) {
    auto more = reader.next();
    if (!more) return extraction_failure(std::move(more.error()));
    if (!*more) break;
    const std::string_view name = reader.name();
    if (is_element(reader)) {
      if (name == "row") {
        const auto r = reader.attribute("r");
        std::uint64_t number = row + 1;
        if (r) {
          const auto parsed = parse_reference("A" + *r);
          if (!parsed) return invalid("XLSX sheet XML is malformed");
          number = parsed->row;
        }
        row = number;
        next_column = 1;
        if (sheet.first_row && row >= *sheet.first_row + kMaxSheetRowsRead) break;
      } else if (name == "c") {
        CellInProgress started;
        started.row = row;
        started.column = next_column;
        if (const auto r = reader.attribute("r")) {
          const auto parsed = parse_reference(*r);
          if (!parsed) return invalid("XLSX sheet XML is malformed");
          started.row = parsed->row;
          started.column = parsed->column;
        }
        started.type = reader.attribute("t").value_or("n");
        next_column = started.column + 1;
        if (sheet.first_row && started.row >= *sheet.first_row + kMaxSheetRowsRead) break;
        cell = std::move(started);
        if (reader.empty_element()) cell.reset();
      } else if (cell && name == "v" && !reader.empty_element()) {
        gathering = Gathering::value;
      } else if (cell && name == "f" && !reader.empty_element()) {
        gathering = Gathering::formula;
      } else if (cell && name == "rPh" && !reader.empty_element()) {
        ++phonetic_depth;
      } else if (cell && name == "t" && phonetic_depth == 0 && !reader.empty_element()) {
        gathering = Gathering::inline_text;
      }
    } else if (is_text(reader) && cell) {
      if (gathering == Gathering::value) gather(cell->value, reader.text());
      if (gathering == Gathering::formula) gather(cell->formula, reader.text());
      if (gathering == Gathering::inline_text) gather(cell->inline_text, reader.text());
    } else if (is_end(reader)) {
      if (name == "v" || name == "f" || name == "t") gathering = Gathering::none;
      if (name == "rPh" && phonetic_depth > 0) --phonetic_depth;
      if (name == "c" && cell) {
        ReadCell read{cell->row, cell->column, std::monostate{}, std::nullopt,
                      std::move(cell->formula)};
        const std::string& type = cell->type;
        if (type == "s") {
          if (!cell->value.empty()) {
            const auto index = parse_index(cell->value);
            if (!index) return invalid("XLSX shared string index is invalid");
            read.shared_string = *index;
          }
        } else if (type == "inlineStr") {
          read.value = cell->inline_text;
        } else if (type == "str" || type == "d") {
          read.value = cell->value;
        } else if (type == "b") {
          read.value = cell->value == "1" || cell->value == "true";
        } else if (type == "e") {
          read.value = error_cell(cell->value);
        } else if (!cell->value.empty()) {
          const auto number = parse_number(cell->value);
          if (!number) return invalid("XLSX cell value is not a number");
          read.value = *number;
        }
        cell.reset();
        const bool has_value =
            read.shared_string || !std::holds_alternative<std::monostate>(read.value) ||
            !read.formula.empty();
        if (has_value) sheet.keep(std::move(read));
      }
    }
  }
  return sheet;
}

// The texts of the shared strings whose indices are in `wanted`; the part is read no further than
// the last of them.
ExtractionResult<std::map<std::uint64_t, std::string>> read_shared_strings(
    std::string_view package, const std::string& part, const std::set<std::uint64_t>& wanted) {
  std::map<std::uint64_t, std::string> strings;
  if (wanted.empty()) return strings;
  auto opened = PartReader::open(package, part);
  if (!opened) return extraction_failure(std::move(opened.error()));
  PartReader& reader = **opened;
  std::uint64_t index = 0;
  std::string text;
  bool in_item = false;
  bool gathering = false;
  int phonetic_depth = 0;
  for (;;) {
    auto more = reader.next();
    if (!more) return extraction_failure(std::move(more.error()));
    if (!*more) break;
    const std::string_view name = reader.name();
    if (is_element(reader)) {
      if (name == "si") {
        in_item = true;
        text.clear();
        if (reader.empty_element()) {
          in_item = false;
          if (wanted.contains(index)) strings[index] = "";
          ++index;
        }
      } else if (name == "rPh" && !reader.empty_element()) {
        ++phonetic_depth;
      } else if (in_item && name == "t" && phonetic_depth == 0 && !reader.empty_element()) {
        gathering = true;
      }
    } else if (is_text(reader) && gathering) {
      gather(text, reader.text());
    } else if (is_end(reader)) {
      if (name == "t") gathering = false;
      if (name == "rPh" && phonetic_depth > 0) --phonetic_depth;
      if (name == "si" && in_item) {
        in_item = false;
        if (wanted.contains(index)) strings[index] = std::move(text);
        text.clear();
        if (index >= *wanted.rbegin()) break;
        ++index;
      }
    }
  }
  return strings;
}

// A relationship target as a part name: absolute targets lose their "/", relative ones are taken
// from `base_folder`.
std::string part_name(std::string_view base_folder, std::string_view target) {
  if (target.starts_with('/')) return std::string(target.substr(1));
  return std::string(base_folder) + std::string(target);
}

struct Relationship {
  std::string type;
  std::string target;
};

// The relationships of a .rels part by id.
std::map<std::string, Relationship> relationships(const foundation::office_zip::OfficeParts& parts,
                                                  const std::string& rels_name) {
  std::map<std::string, Relationship> out;
  const auto found = parts.find(rels_name);
  if (found == parts.end()) return out;
  pugi::xml_document document;
  if (!document.load_buffer(found->second.data(), found->second.size(), pugi::parse_default)) {
    return out;
  }
  for (const pugi::xml_node node : document.document_element().children()) {
    if (xml_local_name(node.name()) != "Relationship") continue;
    out[node.attribute("Id").value()] =
        Relationship{node.attribute("Type").value(), node.attribute("Target").value()};
  }
  return out;
}

bool type_ends_with(const Relationship& relationship, std::string_view suffix) {
  return std::string_view(relationship.type).ends_with(suffix);
}

}  // namespace

ExtractionResult<std::vector<BoundedSheet>> read_xlsx_sheets(std::string_view package) {
  // Only the relationship parts are read whole here; every other part is streamed.
  auto parts = office_zip::read_zip(
      package, [](std::string_view name) { return !name.ends_with(".rels"); });
  if (!parts) return invalid(parts.error().message);

  std::string workbook_name = "xl/workbook.xml";
  for (const auto& [id, relationship] : relationships(*parts, "_rels/.rels")) {
    if (type_ends_with(relationship, "/officeDocument")) {
      workbook_name = part_name("", relationship.target);
    }
  }
  const std::size_t slash = workbook_name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : workbook_name.substr(0, slash + 1);
  const std::string rels_name =
      folder + "_rels/" + workbook_name.substr(folder.size()) + ".rels";
  const auto workbook_relationships = relationships(*parts, rels_name);

  auto workbook_xml = office_zip::read_part(package, workbook_name, office_zip::kMaxPartBytes);
  if (!workbook_xml) return invalid("XLSX workbook part is missing");
  pugi::xml_document workbook;
  if (!workbook.load_buffer(workbook_xml->data(), workbook_xml->size(), pugi::parse_default)) {
    return invalid("XLSX workbook XML is malformed");
  }
  std::string shared_strings_name;
  for (const auto& [id, relationship] : workbook_relationships) {
    if (type_ends_with(relationship, "/sharedStrings")) {
      shared_strings_name = part_name(folder, relationship.target);
    }
  }

  struct SheetPart {
    std::string name;
    std::string part;
  };
  std::vector<SheetPart> sheet_parts;
  for (const pugi::xml_node node : workbook.document_element().children()) {
    if (xml_local_name(node.name()) != "sheets") continue;
    for (const pugi::xml_node sheet : node.children()) {
      if (xml_local_name(sheet.name()) != "sheet") continue;
      if (sheet_parts.size() == kMaxWorkbookSheets) break;
      std::string id;
      for (const pugi::xml_attribute attribute : sheet.attributes()) {
        if (std::string_view(attribute.name()).ends_with(":id")) id = attribute.value();
      }
      const auto relationship = workbook_relationships.find(id);
      if (relationship == workbook_relationships.end()) {
        return invalid("XLSX sheet part is missing");
      }
      sheet_parts.push_back(
          SheetPart{sheet.attribute("name").value(), part_name(folder, relationship->second.target)});
    }
  }

  std::vector<SheetCells> sheet_cells;
  std::set<std::uint64_t> wanted;
  for (const SheetPart& sheet : sheet_parts) {
    auto cells = read_sheet_cells(package, sheet.part);
    if (!cells) return extraction_failure(std::move(cells.error()));
    for (const ReadCell& cell : cells->cells) {
      if (cell.shared_string) wanted.insert(*cell.shared_string);
    }
    sheet_cells.push_back(std::move(*cells));
  }
  std::map<std::uint64_t, std::string> strings;
  if (!wanted.empty()) {
    if (shared_strings_name.empty()) return invalid("XLSX shared strings are missing");
    auto read = read_shared_strings(package, shared_strings_name, wanted);
    if (!read) return extraction_failure(std::move(read.error()));
    strings = std::move(*read);
  }

  std::vector<BoundedSheet> sheets;
  for (std::size_t s = 0; s < sheet_parts.size(); ++s) {
    BoundedSheet sheet;
    sheet.name = sheet_parts[s].name;
    SheetCells& cells = sheet_cells[s];
    if (cells.first_row) {
      const std::uint64_t width =
          std::min<std::uint64_t>(kMaxSheetColumns, cells.last_column - cells.first_column + 1);
      std::map<std::uint64_t, std::vector<WorkbookCell>> rows;
      for (ReadCell& cell : cells.cells) {
        auto& row = rows[cell.row];
        row.resize(width);
        if (cell.shared_string) {
          const auto text = strings.find(*cell.shared_string);
          if (text == strings.end()) return invalid("XLSX shared string index is invalid");
          cell.value = text->second;
        }
        row[cell.column - cells.first_column] = std::move(cell.value);
        if (!cell.formula.empty()) sheet.formulas.push_back(std::move(cell.formula));
      }
      for (auto& [number, row] : rows) sheet.rows.push_back(std::move(row));
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

}  // namespace vask::execution::documents::spreadsheet
