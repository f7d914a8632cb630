// The paragraph styles of the executive Word document and their WordprocessingML form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask::execution::compilers::docx_compiler {

// The font of the four script slots (ASCII, high ANSI, East Asian, complex script).
struct RunFonts {
  std::string ascii;
  std::string high_ansi;
  std::string east_asia;
  std::string complex_script;
};

// Paragraph spacing in twentieths of a point; an absent value is not written.
struct ParagraphSpacing {
  std::optional<std::uint32_t> before;
  std::optional<std::uint32_t> after;
  std::optional<std::uint32_t> line;
};

// "Aptos" in all four slots: the document's font.
const RunFonts& aptos_run_fonts();

struct ParagraphStyle {
  std::string id;
  std::string name;
  RunFonts fonts;
  std::uint32_t size_half_points = 0;
  bool bold = false;
  std::string color;
  std::optional<std::uint32_t> outline_level;
  ParagraphSpacing spacing;
};

// A bold heading style in colour "111827" with the given size (normal and complex script),
// outline level (0 for the top level), fonts and spacing.
ParagraphStyle heading_style(std::string id, std::string name, std::uint32_t size_half_points,
                             std::uint32_t outline_level, RunFonts fonts, ParagraphSpacing spacing);

// The style identifier of a heading level: 1 "VASKHeading1", 2 "VASKHeading2", else "VASKHeading3".
std::string_view heading_style_id(std::uint8_t level);

// The `w:rFonts` element of `fonts`, and the `w:spacing` element of `spacing`.
std::string run_fonts_xml(const RunFonts& fonts);
std::string spacing_xml(const ParagraphSpacing& spacing);

// The `w:style` element of `style`.
std::string paragraph_style_xml(const ParagraphStyle& style);

}  // namespace vask::execution::compilers::docx_compiler
