#include "execution/documents/pdf/table_markdown.hpp"

#include <fmt/format.h>

#include <map>

#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::pdf {
namespace {

std::string escape_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '|') {
      out += "\\|";
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void append_row(std::string& out, const std::vector<std::string>& cells) {
  out += "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    out += cells[i];
  }
  out += " |\n";
}

}  // namespace

std::vector<std::string> unique_headers(const std::vector<std::string>& raw_headers) {
  std::map<std::string, std::size_t, std::less<>> seen;
  std::vector<std::string> names;
  names.reserve(raw_headers.size());
  for (std::size_t k = 0; k < raw_headers.size(); ++k) {
    std::string base(foundation::trim_white_space(raw_headers[k]));
    if (base.empty()) base = fmt::format("Column {}", k + 1);
    const std::size_t count = ++seen[base];
    names.push_back(count == 1 ? base : fmt::format("{} {}", base, count));
  }
  return names;
}

std::string table_markdown(const std::vector<std::string>& headers,
                           const std::vector<foundation::Json>& records) {
  std::string out;
  std::vector<std::string> cells;
  cells.reserve(headers.size());
  for (const std::string& header : headers) cells.push_back(escape_cell(header));
  append_row(out, cells);
  append_row(out, std::vector<std::string>(headers.size(), "---"));
  for (const foundation::Json& record : records) {
    cells.clear();
    for (const std::string& header : headers) {
      const auto found = record.is_object() ? record.find(header) : record.end();
      cells.push_back(found != record.end() && found->is_string()
                          ? escape_cell(found->get_ref<const std::string&>())
                          : std::string());
    }
    append_row(out, cells);
  }
  return out;
}

std::string table_id(std::uint64_t number) { return fmt::format("table-{:04}", number); }

std::string table_marker_line(std::uint64_t index) {
  return fmt::format("<!-- table:{} -->\n", index);
}

foundation::Json table_record(const std::vector<std::string>& headers,
                              const std::vector<std::string>& cells) {
  std::map<std::string, std::string, std::less<>> sorted;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    sorted[headers[i]] = i < cells.size() ? cells[i] : std::string();
  }
  foundation::Json record = foundation::Json::object();
  for (auto& [key, value] : sorted) record[key] = std::move(value);
  return record;
}

}  // namespace vask::execution::documents::pdf
