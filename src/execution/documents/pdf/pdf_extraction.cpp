#include "execution/documents/pdf/pdf_extraction.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "execution/documents/ascii_text.hpp"
#include "execution/documents/pdf/table_markdown.hpp"
#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::pdf {
namespace {

std::vector<std::string_view> page_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = foundation::trim_white_space(line);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> cells_of(std::string_view line) {
  const bool tabs = line.find('\t') != std::string_view::npos;
  const std::string_view separator = tabs ? "\t" : "  ";
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(separator, start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view piece = foundation::trim_white_space(line.substr(start, end - start));
    if (!piece.empty()) cells.emplace_back(piece);
    start = end + separator.size();
  }
  return cells;
}

// 2 for "Section …"/"Article …", 3 for a mostly capitalised line, 0 for text.
int heading_level(std::string_view line) {
  const std::size_t words = foundation::split_at_white_space(line).size();
  if (words < 1 || words > 14 || foundation::count_scalar_values(line) > 100) return 0;
  const std::string lower = ascii_lower(line);
  if (lower.size() > 7 && (lower.starts_with("section ") || lower.starts_with("article "))) {
    return 2;
  }
  std::size_t letters = 0;
  std::size_t upper = 0;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(line)) {
    const auto c = static_cast<UChar32>(unit.scalar);
    if (unit.scalar > 0x10FFFF) continue;
    if (u_isUAlphabetic(c)) {
      ++letters;
      if (u_isUUppercase(c)) ++upper;
    }
  }
  return letters >= 3 && upper * 100 / letters >= 80 ? 3 : 0;
}

}  // namespace

PdfExtraction rebuild_pdf_markdown(const std::vector<std::string>& page_texts,
                                   std::uint64_t page_count) {
  PdfExtraction out;
  out.page_count = page_count;
  for (std::size_t p = 0; p < page_texts.size(); ++p) {
    out.markdown += fmt::format("## Page {}\n\n", p + 1);
    const std::vector<std::string_view> lines = page_lines(page_texts[p]);
    std::size_t i = 0;
    while (i < lines.size()) {
      std::vector<std::string> first = cells_of(lines[i]);
      if (first.size() >= 2) {
        std::vector<std::vector<std::string>> rows{first};
        while (rows.size() < kMaxPdfTableRows && i + rows.size() < lines.size()) {
          std::vector<std::string> next = cells_of(lines[i + rows.size()]);
          if (next.size() != first.size()) break;
          rows.push_back(std::move(next));
        }
        if (rows.size() >= 2) {
          const std::uint64_t number = out.tables.size() + 1;
          DocumentTable table{table_id(number), fmt::format("Page {} table {}", p + 1, number),
                              p + 1, unique_headers(rows[0]), {}};
          for (std::size_t r = 1; r < rows.size(); ++r) {
            table.records.push_back(table_record(table.headers, rows[r]));
          }
          out.markdown += table_marker_line(number - 1);
          out.markdown += table_markdown(table.headers, table.records);
          out.markdown += '\n';
          out.tables.push_back(std::move(table));
          i += rows.size();
          continue;
        }
      }
      const int level = heading_level(lines[i]);
      if (level > 0) {
        out.markdown += fmt::format("{} {}\n\n", std::string(level, '#'), lines[i]);
      } else {
        out.markdown += fmt::format("{}\n\n", lines[i]);
      }
      ++i;
    }
  }
  return out;
}

ExtractionResult<PdfExtraction> extract(std::string_view bytes,
                                        const DocumentReaderProgram& reader) {
  auto answer = run_document_reader(reader, "pdf", bytes);
  if (!answer) return extraction_failure(std::move(answer.error()));
  const auto count = answer->find("pageCount");
  const auto pages = answer->find("pages");
  if (count == answer->end() || !count->is_number_unsigned() || pages == answer->end() ||
      !pages->is_array() || pages->size() > count->get<std::uint64_t>()) {
    return extraction_failure(
        DocumentExtractionError::invalid("document reader answer is malformed"));
  }
  if (count->get<std::uint64_t>() == 0) {
    return extraction_failure(DocumentExtractionError::no_readable_content());
  }
  std::vector<std::string> texts;
  for (const foundation::Json& text : *pages) {
    if (!text.is_string()) {
      return extraction_failure(
          DocumentExtractionError::invalid("document reader answer is malformed"));
    }
    texts.push_back(text.get<std::string>());
  }
  return rebuild_pdf_markdown(texts, count->get<std::uint64_t>());
}

}  // namespace vask::execution::documents::pdf
