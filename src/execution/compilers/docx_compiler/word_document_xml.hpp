// The WordprocessingML pieces that the executive document is made of: runs, paragraphs, hyperlinks
// and tables, written as XML text. Only what the document's design uses is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/docx_compiler/docx_styles.hpp"

namespace vask::execution::compilers::docx_compiler {

struct RunFormat {
  const RunFonts* fonts = nullptr;  // none: the run sets no fonts of its own
  bool bold = false;                // normal and complex script
  std::string_view color;           // empty: no colour
};

// One run holding `text`; each line break of the text becomes a `w:br` between its pieces.
std::string run_xml(const RunFormat& format, std::string_view text);

// A hyperlink to the relationship `relationship_id` holding `runs`.
std::string hyperlink_xml(std::string_view relationship_id, std::string_view runs);

struct ParagraphFormat {
  std::string_view style;  // empty: none
  bool keep_with_next = false;
  bool page_break_before = false;
  std::optional<std::uint32_t> bullet_numbering;  // the numbering instance, level 0
  std::optional<ParagraphSpacing> spacing;
};

std::string paragraph_xml(const ParagraphFormat& format, std::string_view content);

struct TableBorder {
  std::string_view side;  // "top", "left", "bottom", "right", "insideH", "insideV"
  std::uint32_t size_eighths = 2;
  std::string_view color = "000000";
};

struct CellMargins {
  std::uint32_t top = 0;
  std::uint32_t left = 0;
  std::uint32_t bottom = 0;
  std::uint32_t right = 0;
};

struct TableCell {
  std::string fill;        // shading colour
  std::string paragraphs;  // at least one paragraph
};

struct TableFormat {
  std::uint32_t width_fiftieths_percent = 5000;
  std::string_view alignment;   // empty: not set
  bool fixed_layout = false;
  std::vector<TableBorder> borders;  // in the side order above
  CellMargins margins;
  std::vector<std::uint32_t> grid;  // column widths; empty: one column of the text width
};

std::string table_xml(const TableFormat& format, const std::vector<std::vector<TableCell>>& rows);

}  // namespace vask::execution::compilers::docx_compiler
