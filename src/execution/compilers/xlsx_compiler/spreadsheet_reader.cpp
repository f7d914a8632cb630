#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "execution/compilers/xlsx_compiler/cell_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

// Text that is an element's first child is kept as the element's value instead of a node of its
// own: child_value() reads the same, and a large sheet takes less memory.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata;

std::unexpected<foundation::Error> unreadable(std::string message) {
  return foundation::fail(std::string(kSpreadsheetUnreadable), std::move(message));
}

std::string_view local_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon == nullptr ? std::string_view(name) : std::string_view(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node item : node.children()) {
    if (item.type() == pugi::node_element && local_name(item.name()) == name) return item;
  }
  return {};
}

pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute item : node.attributes()) {
    if (local_name(item.name()) == name) return item;
  }
  return {};
}

// All text of the `t` elements below `node`, phonetic runs left out.
void collect_text(pugi::xml_node node, std::string& out) {
  for (pugi::xml_node item : node.children()) {
    if (item.type() != pugi::node_element) continue;
    const std::string_view name = local_name(item.name());
    if (name == "rPh") continue;
    if (name == "t") {
      out += item.child_value();
    } else {
      collect_text(item, out);
    }
  }
}

std::string cell_text(pugi::xml_node node) {
  std::string raw;
  collect_text(node, raw);
  return decode_cell_text(raw);
}

foundation::Result<pugi::xml_document> parse(const std::string& bytes, std::string_view what) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), kParseOptions);
  if (!parsed) return unreadable(std::string(what) + " XML is invalid: " + parsed.description());
  return document;
}

// Part name of a relationship target of a part in "xl/".
std::string target_part(std::string_view target) {
  if (target.starts_with('/')) return std::string(target.substr(1));
  return "xl/" + std::string(target);
}

// "B12" as 0-based (row 11, column 1).
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_reference(std::string_view text) {
  std::uint64_t column = 0;
  std::size_t at = 0;
  while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && at < 3) {
    column = column * 26 + static_cast<std::uint64_t>(text[at] - 'A' + 1);
    ++at;
  }
  std::uint32_t row = 0;
  const auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), row);
  if (at == 0 || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || row == 0) {
    return std::nullopt;
  }
  return std::pair{row - 1, static_cast<std::uint32_t>(column - 1)};
}

pugi::xml_node sheet_data(const pugi::xml_document& document) {
  return child(child(document, "worksheet"), "sheetData");
}

// The number of cells for_each_cell visits, so that the ranges are allocated once.
std::size_t cell_count(const pugi::xml_document& document) {
  std::size_t count = 0;
  for (pugi::xml_node row : sheet_data(document).children()) {
    if (row.type() != pugi::node_element || local_name(row.name()) != "row") continue;
    for (pugi::xml_node cell : row.children()) {
      if (cell.type() == pugi::node_element && local_name(cell.name()) == "c") ++count;
    }
  }
  return count;
}

// Visits every cell of the sheet with its position.
template <class Visit>
foundation::Status for_each_cell(const pugi::xml_document& document, Visit&& visit) {
  const pugi::xml_node data = sheet_data(document);
  std::uint32_t next_row = 0;
  for (pugi::xml_node row : data.children()) {
    if (row.type() != pugi::node_element || local_name(row.name()) != "row") continue;
    std::uint32_t row_index = next_row;
    if (const pugi::xml_attribute r = attribute(row, "r"); r) row_index = r.as_uint() - 1;
    std::uint32_t next_column = 0;
    for (pugi::xml_node cell : row.children()) {
      if (cell.type() != pugi::node_element || local_name(cell.name()) != "c") continue;
      std::pair<std::uint32_t, std::uint32_t> position{row_index, next_column};
      if (const pugi::xml_attribute r = attribute(cell, "r"); r) {
        const auto parsed = parse_reference(r.value());
        if (!parsed) return unreadable("cell reference is invalid");
        position = *parsed;
      }
      if (auto visited = visit(position, cell); !visited) return visited;
      next_column = position.second + 1;
    }
    next_row = row_index + 1;
  }
  return {};
}

}  // namespace

std::string shortest_number_text(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string SpreadsheetValue::display_text() const {
  switch (kind) {
    case Kind::Float: return shortest_number_text(number);
    case Kind::Boolean: return number != 0 ? "TRUE" : "FALSE";
    case Kind::Empty: return "";
    default: return text;
  }
}

foundation::Result<SpreadsheetReader> SpreadsheetReader::open(std::string_view bytes) {
  auto parts = foundation::office_zip::read_zip(bytes);
  if (!parts) return std::unexpected(parts.error());
  return open(std::move(*parts));
}

foundation::Result<SpreadsheetReader> SpreadsheetReader::open(
    foundation::office_zip::OfficeParts parts) {
  SpreadsheetReader reader;
  reader.parts_ = std::move(parts);
  const auto workbook_part = reader.parts_.find("xl/workbook.xml");
  const auto relationships_part = reader.parts_.find("xl/_rels/workbook.xml.rels");
  if (workbook_part == reader.parts_.end() || relationships_part == reader.parts_.end()) {
    return unreadable("workbook part is missing");
  }
  auto relationships = parse(relationships_part->second, "workbook");
  if (!relationships) return std::unexpected(relationships.error());
  std::map<std::string, std::string, std::less<>> targets;
  std::string shared_strings_part = "xl/sharedStrings.xml";
  for (pugi::xml_node item : child(*relationships, "Relationships").children()) {
    if (item.type() != pugi::node_element) continue;
    const std::string target = target_part(attribute(item, "Target").value());
    targets[attribute(item, "Id").value()] = target;
    if (std::string_view(attribute(item, "Type").value()).ends_with("/sharedStrings")) {
      shared_strings_part = target;
    }
  }
  auto workbook = parse(workbook_part->second, "workbook");
  if (!workbook) return std::unexpected(workbook.error());
  for (pugi::xml_node sheet : child(child(*workbook, "workbook"), "sheets").children()) {
    if (sheet.type() != pugi::node_element || local_name(sheet.name()) != "sheet") continue;
    const auto target = targets.find(attribute(sheet, "id").value());
    reader.sheet_names_.push_back(attribute(sheet, "name").value());
    reader.sheet_parts_.push_back(target == targets.end() ? std::string() : target->second);
  }
  if (const auto strings = reader.parts_.find(shared_strings_part); strings != reader.parts_.end()) {
    auto document = parse(strings->second, "shared strings");
    if (!document) return std::unexpected(document.error());
    for (pugi::xml_node item : child(*document, "sst").children()) {
      if (item.type() == pugi::node_element && local_name(item.name()) == "si") {
        reader.shared_strings_.push_back(cell_text(item));
      }
    }
  }
  return reader;
}

foundation::Result<SheetContents> SpreadsheetReader::sheet(std::size_t index) const {
  const auto part = index < sheet_parts_.size() ? parts_.find(sheet_parts_[index]) : parts_.end();
  if (part == parts_.end()) return unreadable("worksheet part is missing");
  auto document = parse(part->second, "worksheet");
  if (!document) return std::unexpected(document.error());
  SheetContents contents;
  contents.values.cells.reserve(cell_count(*document));
  auto visited = for_each_cell(*document, [&](auto position, pugi::xml_node cell) -> foundation::Status {
    using Kind = SpreadsheetValue::Kind;
    const std::uint64_t key = ValueRange::key(position.first, position.second);
    if (const pugi::xml_node formula = child(cell, "f")) {
      contents.formulas.cells.emplace_back(key, formula.child_value());
    }
    const std::string_view type = attribute(cell, "t").value();
    const pugi::xml_node v = child(cell, "v");
    const std::string_view stored = v ? v.child_value() : "";
    SpreadsheetValue value;
    if (type == "s") {
      std::size_t string_index = 0;
      const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), string_index);
      if (!v || parsed.ec != std::errc() || string_index >= shared_strings_.size()) {
        return unreadable("shared string index is invalid");
      }
      value = {Kind::Text, 0, shared_strings_[string_index]};
    } else if (type == "inlineStr") {
      value = {Kind::Text, 0, cell_text(child(cell, "is"))};
    } else if (type == "str") {
      value = {Kind::Text, 0, decode_cell_text(stored)};
    } else if (type == "b") {
      value = {Kind::Boolean, stored == "1" ? 1.0 : 0.0, {}};
    } else if (type == "e") {
      value = {Kind::Error, 0, std::string(stored)};
    } else if (type == "d") {
      value = {Kind::DateTime, 0, std::string(stored)};
    } else if (v) {
      double number = 0;
      const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), number);
      if (parsed.ec == std::errc() && parsed.ptr == stored.data() + stored.size()) {
        value = {Kind::Float, number, {}};
      } else {
        value = {Kind::Error, 0, std::string(stored)};
      }
    }
    contents.values.cells.emplace_back(key, std::move(value));
    return {};
  });
  if (!visited) return std::unexpected(visited.error());
  contents.values.sort_positions();
  contents.formulas.sort_positions();
  return contents;
}

}  // namespace vask::execution::compilers::xlsx_compiler
