#include "execution/compilers/docx_compiler/executive_markdown.hpp"

#include "execution/compilers/docx_compiler/executive_text_checks.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

using foundation::trim_white_space;

std::unexpected<foundation::Error> invalid(std::string_view message) {
  return foundation::fail(std::string(kExecutiveDocumentInvalid), std::string(message));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string_view strip_pipes(std::string_view text) {
  while (!text.empty() && text.front() == '|') text.remove_prefix(1);
  // A trailing "\|" is an escaped pipe, not a border.
  while (!text.empty() && text.back() == '|' && !(text.size() >= 2 && text[text.size() - 2] == '\\')) {
    text.remove_suffix(1);
  }
  return text;
}

// The cells of a table line, split at each "|" that is not escaped; "\|" becomes "|".
std::vector<std::string> split_cells(std::string_view line) {
  const std::string_view inner = strip_pipes(trim_white_space(line));
  std::vector<std::string> cells(1);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '|') {
      cells.back() += '|';
      ++i;
    } else if (inner[i] == '|') {
      cells.emplace_back();
    } else {
      cells.back() += inner[i];
    }
  }
  for (std::string& cell : cells) cell = clean_markdown_text(cell);
  return cells;
}

bool is_separator_row(std::string_view line) {
  std::string_view inner = trim_white_space(line);
  while (!inner.empty() && inner.front() == '|') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == '|') inner.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = inner.find('|', start);
    std::string_view piece = trim_white_space(
        inner.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    while (!piece.empty() && piece.front() == ':') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ':') piece.remove_suffix(1);
    if (piece.size() < 3 || piece.find_first_not_of('-') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool has_content(const ExecutiveSection& section) {
  return !section.paragraphs.empty() || !section.bullets.empty() || section.callout ||
         section.table;
}

// The heading level and text of a heading line, or 0.
std::pair<int, std::string_view> heading_of(std::string_view line) {
  for (const auto& [marker, level] : {std::pair<std::string_view, int>{"### ", 3},
                                      std::pair<std::string_view, int>{"## ", 2},
                                      std::pair<std::string_view, int>{"# ", 1}}) {
    if (line.starts_with(marker)) {
      const std::string_view rest = trim_white_space(line.substr(marker.size()));
      if (rest.empty()) return {0, {}};
      return {level, rest};
    }
  }
  return {0, {}};
}

}  // namespace

foundation::Result<ParsedExecutiveMarkdown> parse_executive_markdown(std::string_view markdown) {
  const std::string_view trimmed = trim_white_space(markdown);
  if (trimmed.empty() || foundation::count_scalar_values(trimmed) > kMaxExecutiveMarkdownCharacters ||
      trimmed.find('\0') != std::string_view::npos) {
    return invalid("executive document markdown is invalid");
  }
  const std::vector<std::string_view> lines = split_lines(trimmed);
  ParsedExecutiveMarkdown parsed;
  std::optional<ExecutiveSection> open;
  const auto close_open = [&] {
    if (open && has_content(*open)) parsed.sections.push_back(std::move(*open));
    open.reset();
  };
  for (std::size_t index = 0; index < lines.size();) {
    const std::string_view line = trim_white_space(lines[index]);
    if (line.empty()) {
      ++index;
      continue;
    }
    if (const auto [level, text] = heading_of(line); level != 0) {
      if (level == 1 && !parsed.title && !open && parsed.sections.empty()) {
        parsed.title = std::string(text);
      } else {
        close_open();
        open = ExecutiveSection{};
        open->heading = clean_markdown_text(text);
        open->headingLevel = static_cast<std::uint8_t>(level);
      }
      ++index;
      continue;
    }
    if (!open) open = ExecutiveSection{};
    ExecutiveSection& section = *open;
    if (line.starts_with('>')) {
      const std::string text = clean_markdown_text(line.substr(1));
      if (!text.empty()) {
        section.callout = section.callout ? *section.callout + "\n" + text : text;
      }
      ++index;
      continue;
    }
    if ((line.starts_with("- ") || line.starts_with("* ") || line.starts_with("+ ")) &&
        !trim_white_space(line.substr(2)).empty()) {
      section.bullets.push_back(clean_markdown_text(trim_white_space(line.substr(2))));
      ++index;
      continue;
    }
    if (line.find('|') != std::string_view::npos && index + 1 < lines.size() &&
        is_separator_row(lines[index + 1])) {
      ExecutiveTable table;
      table.headers = split_cells(line);
      std::size_t body = index + 2;
      for (; body < lines.size() && !lines[body].empty() &&
             lines[body].find('|') != std::string_view::npos;
           ++body) {
        std::vector<std::string> row = split_cells(lines[body]);
        if (row.size() > table.headers.size()) {
          return invalid("executive document markdown table is too wide");
        }
        row.resize(table.headers.size());
        table.rows.push_back(std::move(row));
      }
      section.table = std::move(table);
      index = body;
      continue;
    }
    section.paragraphs.push_back(clean_markdown_text(line));
    ++index;
  }
  close_open();
  if (parsed.sections.empty()) return invalid("executive document markdown has no body");
  return parsed;
}

}  // namespace vask::execution::compilers::docx_compiler
