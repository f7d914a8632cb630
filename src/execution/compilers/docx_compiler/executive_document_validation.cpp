#include "execution/compilers/docx_compiler/executive_document_validation.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "execution/compilers/docx_compiler/canonical_link_url.hpp"
#include "execution/compilers/docx_compiler/executive_text_checks.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

constexpr std::size_t kMaxSections = 48;
constexpr std::size_t kMaxParagraphs = 64;
constexpr std::size_t kMaxBullets = 64;
constexpr std::size_t kMaxTableColumns = 24;
constexpr std::size_t kMaxTableRows = 256;

std::unexpected<foundation::Error> invalid(std::string message) {
  return foundation::fail(std::string(kExecutiveDocumentInvalid), std::move(message));
}

foundation::Status validate_table(const ExecutiveTable& table) {
  const bool row_too_long = std::ranges::any_of(
      table.rows, [&](const auto& row) { return row.size() > table.headers.size(); });
  if (table.headers.empty() || table.headers.size() > kMaxTableColumns ||
      table.rows.size() > kMaxTableRows || row_too_long) {
    return invalid("executive document table dimensions are invalid");
  }
  for (const std::string& header : table.headers) {
    if (auto checked = validate_text(header, "table header"); !checked) return checked;
  }
  for (const auto& row : table.rows) {
    for (const std::string& cell : row) {
      if (auto checked = validate_optional_text(cell, "table content"); !checked) return checked;
    }
  }
  return {};
}

foundation::Status validate_section(const ExecutiveSection& section, std::size_t index,
                                    const std::vector<DocumentSectionSourceLinksV2>& links) {
  if (auto checked = validate_optional_text(section.heading, "section heading"); !checked) {
    return checked;
  }
  if (section.headingLevel < 1 || section.headingLevel > 3) {
    return invalid("executive document heading level must be 1, 2, or 3");
  }
  if (section.paragraphs.size() > kMaxParagraphs || section.bullets.size() > kMaxBullets) {
    return invalid("executive document section exceeds its content bound");
  }
  const bool has_links = std::ranges::any_of(
      links, [&](const auto& entry) { return entry.sectionIndex == index; });
  if (section.paragraphs.empty() && section.bullets.empty() && !section.callout &&
      !section.table && !has_links) {
    return invalid("executive document section has no authored content");
  }
  for (const std::string& paragraph : section.paragraphs) {
    if (auto checked = validate_text(paragraph, "section content"); !checked) return checked;
  }
  for (const std::string& bullet : section.bullets) {
    if (auto checked = validate_text(bullet, "section content"); !checked) return checked;
  }
  if (section.callout) {
    if (auto checked = validate_text(*section.callout, "section content"); !checked) return checked;
  }
  if (section.table) return validate_table(*section.table);
  return {};
}

foundation::Status validate_source_links(const std::vector<DocumentSectionSourceLinksV2>& entries,
                                         std::size_t section_count) {
  std::set<std::uint16_t> placed;
  for (const DocumentSectionSourceLinksV2& entry : entries) {
    if (entry.sectionIndex >= section_count || entry.links.empty() ||
        !placed.insert(entry.sectionIndex).second) {
      return invalid("executive document source placement is invalid");
    }
    std::set<std::string, std::less<>> evidence_ids;
    for (const DocumentSourceLinkV2& link : entry.links) {
      if (foundation::trim_white_space(link.evidenceId).empty() ||
          foundation::trim_white_space(link.title).empty() ||
          !evidence_ids.insert(link.evidenceId).second ||
          !is_canonical_link_url(link.canonicalUrl)) {
        return invalid("executive document source link is invalid");
      }
    }
  }
  return {};
}

}  // namespace

foundation::Status validate_executive_document(
    std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links) {
  if (auto checked = validate_optional_text(title, "title"); !checked) return checked;
  if (sections.empty() || sections.size() > kMaxSections) {
    return invalid("executive document section count is invalid");
  }
  for (std::size_t index = 0; index < sections.size(); ++index) {
    if (auto checked = validate_section(sections[index], index, source_links); !checked) {
      return checked;
    }
  }
  return validate_source_links(source_links, sections.size());
}

}  // namespace vask::execution::compilers::docx_compiler
