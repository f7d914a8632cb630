#include "execution/documents/docx/docx_extraction.hpp"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <pugixml.hpp>

#include "execution/documents/ascii_text.hpp"
#include "execution/documents/pdf/table_markdown.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::docx {
namespace {

constexpr std::string_view kActiveContentMarkers[] = {"vbaproject", "macrosheet", "activex",
                                                      "embeddings/", "oleobject", "customui/"};

std::unexpected<DocumentExtractionError> invalid(std::string message) {
  return extraction_failure(DocumentExtractionError::invalid(std::move(message)));
}

void append_scalar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// `raw` with its character and predefined entity references replaced; none for any other
// reference or a malformed one.
std::optional<std::string> resolve_references(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t amp = raw.find('&', at);
    out.append(raw.substr(at, amp == std::string_view::npos ? raw.size() - at : amp - at));
    if (amp == std::string_view::npos) break;
    const std::size_t semicolon = raw.find(';', amp);
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "apos") {
      out += '\'';
    } else if (name == "quot") {
      out += '"';
    } else if (name.starts_with('#') && name.size() > 1) {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
      }
      append_scalar(out, value);
    } else {
      return std::nullopt;
    }
    at = semicolon + 1;
  }
  return out;
}

class BodyParser {
 public:
  // Returns an error text, or none.
  std::optional<std::string> start(const pugi::xml_node& node, bool empty) {
    const std::string_view name = xml_local_name(node.name());
    if (name == "b") bold_ = true;
    if (name == "i") italic_ = true;
    if (name == "br") target() += '\n';
    if (name == "tab") target() += '\t';
    if (name == "numPr") numbered_ = true;
    if (name == "pStyle") {
      style_.reset();
      for (const pugi::xml_attribute attribute : node.attributes()) {
        if (xml_local_name(attribute.name()) != "val") continue;
        if (auto value = resolve_references(attribute.value())) {
          style_ = std::move(*value);
          break;
        }
      }
    }
    if (empty) return std::nullopt;
    if (name == "t") capturing_ = true;
    if (name == "tbl") {
      in_table_ = true;
      rows_.clear();
    }
    if (name == "tr" && in_table_) row_cells_.clear();
    if (name == "tc" && in_table_) {
      cell_text_.clear();
      in_cell_ = true;
    }
    return std::nullopt;
  }

  std::optional<std::string> text(std::string_view raw, bool references) {
    if (!capturing_) return std::nullopt;
    std::optional<std::string> resolved =
        references ? resolve_references(raw) : std::optional<std::string>(std::string(raw));
    if (!resolved) return "DOCX text holds an unknown entity reference";
    if (!foundation::is_valid_utf8(*resolved)) return "DOCX text is not valid UTF-8";
    std::string& out = target();
    if (bold_) out += "**";
    if (italic_) out += "*";
    out += *resolved;
    if (italic_) out += "*";
    if (bold_) out += "**";
    return std::nullopt;
  }

  void end(const pugi::xml_node& node) {
    const std::string_view name = xml_local_name(node.name());
    if (name == "t") capturing_ = false;
    if (name == "r") bold_ = italic_ = false;
    if (name == "tc" && in_table_) {
      row_cells_.emplace_back(foundation::trim_white_space(cell_text_));
      in_cell_ = false;
    }
    if (name == "tr" && in_table_ &&
        std::ranges::any_of(row_cells_, [](const std::string& c) { return !c.empty(); })) {
      rows_.push_back(row_cells_);
    }
    if (name == "tbl") {
      if (!rows_.empty()) emit_table();
      in_table_ = false;
    }
    if (name == "p") end_paragraph();
  }

  DocxExtraction finish() {
    for (const DocumentTable& table : result_.tables) {
      result_.column_count = std::max<std::uint64_t>(result_.column_count, table.headers.size());
      result_.row_count += table.records.size();
    }
    return std::move(result_);
  }

 private:
  std::string& target() { return in_cell_ ? cell_text_ : paragraph_; }

  void end_paragraph() {
    if (in_table_ && in_cell_) {
      if (!cell_text_.ends_with('\n')) cell_text_ += '\n';
    } else if (!in_table_) {
      const std::string_view text = foundation::trim_white_space(paragraph_);
      if (!text.empty()) {
        const std::string style = style_ ? ascii_lower(*style_) : std::string();
        std::string_view prefix;
        if (style == "heading 1" || style == "heading1" || style == "title") {
          prefix = "# ";
        } else if (style == "heading 2" || style == "heading2") {
          prefix = "## ";
        } else if (style == "heading 3" || style == "heading3") {
          prefix = "### ";
        } else if (numbered_) {
          prefix = "- ";
        }
        result_.markdown += fmt::format("{}{}\n\n", prefix, text);
      }
      paragraph_.clear();
    }
    style_.reset();
    numbered_ = false;
  }

  void emit_table() {
    std::size_t width = 0;
    for (const auto& row : rows_) width = std::max(width, row.size());
    std::vector<std::string> raw = rows_.front();
    raw.resize(width);
    const std::uint64_t n = result_.tables.size();
    DocumentTable table{pdf::table_id(n + 1), fmt::format("Table {}", n + 1), std::nullopt,
                        pdf::unique_headers(raw), {}};
    for (std::size_t r = 1; r < rows_.size(); ++r) {
      table.records.push_back(pdf::table_record(table.headers, rows_[r]));
    }
    result_.markdown += pdf::table_marker_line(n);
    result_.markdown += pdf::table_markdown(table.headers, table.records);
    result_.markdown += '\n';
    result_.tables.push_back(std::move(table));
  }

  DocxExtraction result_{"# Document\n\n", {}, 0, 0};
  std::string paragraph_;
  std::optional<std::string> style_;
  bool numbered_ = false;
  bool bold_ = false;
  bool italic_ = false;
  bool capturing_ = false;
  bool in_table_ = false;
  bool in_cell_ = false;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> row_cells_;
  std::string cell_text_;
};

}  // namespace

ExtractionResult<DocxExtraction> extract(std::string_view package) {
  auto parts = foundation::office_zip::read_zip(package);
  if (!parts) return invalid(parts.error().message);
  for (const auto& [name, bytes] : *parts) {
    const std::string lower = ascii_lower(name);
    for (const std::string_view marker : kActiveContentMarkers) {
      if (lower.find(marker) != std::string::npos) {
        return extraction_failure(DocumentExtractionError::unsupported_active_content());
      }
    }
  }
  const auto body = parts->find("word/document.xml");
  if (body == parts->end()) return invalid("DOCX document.xml is missing");
  return parse_document_xml(body->second);
}

ExtractionResult<DocxExtraction> parse_document_xml(std::string_view xml) {
  // References are resolved by us, so that an unknown one is refused rather than kept as text;
  // document types are skipped unread.
  constexpr unsigned kOptions = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_escapes;
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), kOptions, pugi::encoding_utf8)) {
    return invalid("DOCX document.xml is malformed");
  }
  BodyParser parser;
  // Depth-first in document order without recursion: a deep document cannot exhaust the stack.
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      const bool empty = !node.first_child();
      if (auto error = parser.start(node, empty)) return invalid(*error);
      if (!empty) {
        node = node.first_child();
        continue;
      }
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      if (auto error = parser.text(node.value(), node.type() == pugi::node_pcdata)) {
        return invalid(*error);
      }
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node && node.type() == pugi::node_element) parser.end(node);
      if (node == document) node = pugi::xml_node();
    }
    if (node) node = node.next_sibling();
  }
  return parser.finish();
}

}  // namespace vask::execution::documents::docx
