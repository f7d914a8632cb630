#include "execution/compilers/docx_compiler/docx_styles.hpp"

#include <utility>

#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + foundation::xml_escaped(value) + "\"";
}

}  // namespace

const RunFonts& aptos_run_fonts() {
  static const RunFonts fonts{"Aptos", "Aptos", "Aptos", "Aptos"};
  return fonts;
}

ParagraphStyle heading_style(std::string id, std::string name, std::uint32_t size_half_points,
                             std::uint32_t outline_level, RunFonts fonts, ParagraphSpacing spacing) {
  return ParagraphStyle{std::move(id), std::move(name),  std::move(fonts), size_half_points,
                        true,          "111827",         outline_level,    std::move(spacing)};
}

std::string_view heading_style_id(std::uint8_t level) {
  if (level == 1) return "VASKHeading1";
  if (level == 2) return "VASKHeading2";
  return "VASKHeading3";
}

std::string run_fonts_xml(const RunFonts& fonts) {
  return "<w:rFonts" + attribute("w:ascii", fonts.ascii) + attribute("w:hAnsi", fonts.high_ansi) +
         attribute("w:eastAsia", fonts.east_asia) + attribute("w:cs", fonts.complex_script) + "/>";
}

std::string spacing_xml(const ParagraphSpacing& spacing) {
  std::string out = "<w:spacing";
  if (spacing.before) out += attribute("w:before", std::to_string(*spacing.before));
  if (spacing.after) out += attribute("w:after", std::to_string(*spacing.after));
  if (spacing.line) out += attribute("w:line", std::to_string(*spacing.line));
  return out + "/>";
}

std::string paragraph_style_xml(const ParagraphStyle& style) {
  std::string out = "<w:style w:type=\"paragraph\"" + attribute("w:styleId", style.id) + ">";
  out += "<w:name" + attribute("w:val", style.name) + "/>";
  out += "<w:pPr>" + spacing_xml(style.spacing);
  if (style.outline_level) {
    out += "<w:outlineLvl" + attribute("w:val", std::to_string(*style.outline_level)) + "/>";
  }
  out += "</w:pPr><w:rPr>" + run_fonts_xml(style.fonts);
  if (style.bold) out += "<w:b/><w:bCs/>";
  out += "<w:color" + attribute("w:val", style.color) + "/>";
  const std::string size = std::to_string(style.size_half_points);
  out += "<w:sz" + attribute("w:val", size) + "/><w:szCs" + attribute("w:val", size) + "/>";
  return out + "</w:rPr></w:style>";
}

}  // namespace vask::execution::compilers::docx_compiler
