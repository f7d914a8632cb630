#include "execution/compilers/docx_compiler/docx_read_back.hpp"

#include "execution/compilers/docx_compiler/word_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

constexpr std::string_view kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

std::unexpected<foundation::Error> mismatch(std::string message) {
  return foundation::fail(std::string(kCompiledDocxMismatch), std::move(message));
}

bool contains_text(std::string_view part, std::string_view text) {
  for (const std::string& piece : escaped_line_pieces(text)) {
    if (part.find(piece) == std::string_view::npos) return false;
  }
  return true;
}

std::size_t count_occurrences(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string_view> document_texts(std::string_view title,
                                             const std::vector<ExecutiveSection>& sections) {
  std::vector<std::string_view> texts{title};
  for (const ExecutiveSection& section : sections) {
    if (!foundation::trim_white_space(section.heading).empty()) texts.push_back(section.heading);
    texts.insert(texts.end(), section.paragraphs.begin(), section.paragraphs.end());
    if (section.callout) texts.push_back(*section.callout);
    texts.insert(texts.end(), section.bullets.begin(), section.bullets.end());
    if (!section.table) continue;
    texts.insert(texts.end(), section.table->headers.begin(), section.table->headers.end());
    for (const auto& row : section.table->rows) texts.insert(texts.end(), row.begin(), row.end());
  }
  return texts;
}

std::string executive_document_digest(std::string_view title,
                                      const std::vector<ExecutiveSection>& sections,
                                      const std::vector<DocumentSectionSourceLinksV2>& links) {
  foundation::Json content = foundation::Json::array();
  content.push_back(std::string(title));
  content.push_back(foundation::write_json_value(sections));
  content.push_back(foundation::write_json_value(links));
  return foundation::sha256_hex(foundation::write_compact_json(content));
}

foundation::Result<foundation::Json> verify_document_semantics(
    std::string_view bytes, std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links) {
  auto parts = foundation::office_zip::read_zip(bytes);
  if (!parts) return std::unexpected(parts.error());
  const auto document = parts->find("word/document.xml");
  if (document == parts->end()) return mismatch("compiled DOCX content is missing");
  if (!foundation::is_valid_utf8(document->second)) {
    return mismatch("compiled DOCX content is not UTF-8");
  }
  for (std::string_view text : document_texts(title, sections)) {
    if (!contains_text(document->second, text)) {
      return mismatch("compiled DOCX semantic content did not match");
    }
  }
  const auto relationships = parts->find("word/_rels/document.xml.rels");
  if (relationships == parts->end()) return mismatch("compiled DOCX relationships are missing");
  if (!foundation::is_valid_utf8(relationships->second)) {
    return mismatch("compiled DOCX relationships are not UTF-8");
  }
  std::uint64_t link_count = 0;
  for (const DocumentSectionSourceLinksV2& entry : source_links) {
    for (const DocumentSourceLinkV2& link : entry.links) {
      if (!contains_text(document->second, link.title) ||
          relationships->second.find(foundation::xml_escaped(link.canonicalUrl)) ==
              std::string::npos) {
        return mismatch("compiled DOCX source link did not match");
      }
      ++link_count;
    }
  }
  if (!source_links.empty() &&
      (relationships->second.find(kHyperlinkType) == std::string::npos ||
       relationships->second.find("TargetMode=\"External\"") == std::string::npos)) {
    return mismatch("compiled DOCX external hyperlink relationship is missing");
  }
  std::uint64_t expected_breaks = 0;
  std::uint64_t table_count = 0;
  for (std::size_t index = 0; index < sections.size(); ++index) {
    if (index > 0 && sections[index].pageBreakBefore) ++expected_breaks;
    if (sections[index].table) ++table_count;
  }
  if (count_occurrences(document->second, "w:pageBreakBefore") != expected_breaks) {
    return mismatch("compiled DOCX page-break structure did not match");
  }
  foundation::Json evidence = foundation::Json::object();
  evidence["contentDigest"] = executive_document_digest(title, sections, source_links);
  evidence["sectionCount"] = static_cast<std::uint64_t>(sections.size());
  evidence["tableCount"] = table_count;
  evidence["sourceLinkCount"] = link_count;
  evidence["sourceSectionCount"] = static_cast<std::uint64_t>(source_links.size());
  evidence["sourceLinksMatched"] = true;
  evidence["pageBreakCount"] = expected_breaks;
  evidence["contentMatched"] = true;
  return evidence;
}

}  // namespace vask::execution::compilers::docx_compiler
