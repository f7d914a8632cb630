#include "execution/compilers/docx_compiler/docx_compile.hpp"

#include <limits>

#include "a6_tools/office_verify.hpp"
#include "execution/compilers/docx_compiler/docx_package_parts.hpp"
#include "execution/compilers/docx_compiler/docx_styles.hpp"
#include "execution/compilers/docx_compiler/executive_document_validation.hpp"
#include "execution/compilers/docx_compiler/word_document_xml.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

using foundation::office_zip::OfficeParts;

constexpr std::uint32_t kBulletNumbering = 2;

std::unexpected<foundation::Error> package_invalid(std::string message) {
  return foundation::fail(std::string(kDocxPackageInvalid), std::move(message));
}

RunFormat aptos(bool bold = false, std::string_view color = {}) {
  return RunFormat{&aptos_run_fonts(), bold, color};
}

// Builds the body of the document in section order, collecting the hyperlink targets.
class BodyWriter {
 public:
  std::string body;
  std::vector<std::string> hyperlink_targets;
  std::uint32_t page_breaks = 0;

  void title(std::string_view text) {
    if (foundation::trim_white_space(text).empty()) return;
    body += paragraph_xml({"VASKTitle", true, false, std::nullopt, std::nullopt}, run_xml({}, text));
  }

  void section(const ExecutiveSection& section, std::size_t index,
               const std::vector<DocumentSectionSourceLinksV2>& source_links) {
    bool pending_break = index > 0 && section.pageBreakBefore;
    if (pending_break && page_breaks < std::numeric_limits<std::uint32_t>::max()) ++page_breaks;
    if (!foundation::trim_white_space(section.heading).empty()) {
      body += paragraph_xml({heading_style_id(section.headingLevel), true,
                             std::exchange(pending_break, false), std::nullopt, std::nullopt},
                            run_xml({}, section.heading));
    }
    for (const std::string& paragraph : section.paragraphs) {
      body += paragraph_xml({{}, false, std::exchange(pending_break, false), std::nullopt,
                             ParagraphSpacing{std::nullopt, 120, 276}},
                            run_xml(aptos(), paragraph));
    }
    if (pending_break) body += paragraph_xml({{}, false, true, std::nullopt, std::nullopt}, "");
    if (section.callout) callout(*section.callout);
    for (const std::string& bullet : section.bullets) {
      body += paragraph_xml({{}, false, false, kBulletNumbering,
                             ParagraphSpacing{std::nullopt, 70, std::nullopt}},
                            run_xml(aptos(), bullet));
    }
    if (section.table) table(*section.table);
    for (const DocumentSectionSourceLinksV2& entry : source_links) {
      if (entry.sectionIndex != index) continue;
      links(entry.links);
      break;
    }
  }

 private:
  void callout(std::string_view text) {
    const std::string paragraph =
        paragraph_xml({{}, false, false, std::nullopt, ParagraphSpacing{80, 80, std::nullopt}},
                      run_xml(aptos(true, "1E3A8A"), text));
    const TableFormat format{5000,
                             {},
                             false,
                             {{"top", 5, "93C5FD"},
                              {"left", 14, "2563EB"},
                              {"bottom", 5, "93C5FD"},
                              {"right", 5, "93C5FD"},
                              {"insideH", 2, "000000"},
                              {"insideV", 2, "000000"}},
                             {140, 180, 140, 180},
                             {}};
    body += table_xml(format, {{TableCell{"EFF6FF", paragraph}}});
  }

  void table(const ExecutiveTable& table) {
    const std::size_t columns = table.headers.size();
    std::vector<std::vector<TableCell>> rows;
    std::vector<TableCell>& header = rows.emplace_back();
    for (const std::string& label : table.headers) {
      header.push_back({"111827", paragraph_xml({}, run_xml(aptos(true, "FFFFFF"), label))});
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const std::string fill = r % 2 == 0 ? "FFFFFF" : "F8FAFC";
      std::vector<TableCell>& row = rows.emplace_back();
      for (std::size_t c = 0; c < columns; ++c) {
        const std::string_view text =
            c < table.rows[r].size() ? std::string_view(table.rows[r][c]) : std::string_view();
        row.push_back({fill, paragraph_xml({}, run_xml(aptos(), text))});
      }
    }
    const TableFormat format{5000,
                             "center",
                             true,
                             {{"top", 2, "CBD5E1"},
                              {"left", 2, "CBD5E1"},
                              {"bottom", 2, "CBD5E1"},
                              {"right", 2, "CBD5E1"},
                              {"insideH", 2, "E2E8F0"},
                              {"insideV", 2, "E2E8F0"}},
                             {90, 120, 90, 120},
                             std::vector<std::uint32_t>(
                                 columns, static_cast<std::uint32_t>(9000 / columns))};
    body += table_xml(format, rows);
  }

  void links(const std::vector<DocumentSourceLinkV2>& links) {
    std::string content;
    for (const DocumentSourceLinkV2& link : links) {
      if (!content.empty()) content += run_xml(aptos(false, "64748B"), " \xC2\xB7 ");
      content += hyperlink_xml(hyperlink_relationship_id(hyperlink_targets.size()),
                               run_xml(aptos(false, "2563EB"), link.title));
      hyperlink_targets.push_back(link.canonicalUrl);
    }
    body += paragraph_xml(
        {{}, false, false, std::nullopt, ParagraphSpacing{std::nullopt, 70, std::nullopt}}, content);
  }
};

// Replaces the single occurrence of `pattern` in the part `name`.
foundation::Status patch_part(OfficeParts& parts, std::string_view name, std::string_view pattern,
                              std::string_view replacement) {
  const auto part = parts.find(name);
  if (part == parts.end()) return package_invalid("DOCX provenance metadata part missing");
  if (!foundation::is_valid_utf8(part->second)) {
    return package_invalid("DOCX metadata is not UTF-8");
  }
  const std::size_t found = part->second.find(pattern);
  if (found == std::string::npos ||
      part->second.find(pattern, found + pattern.size()) != std::string::npos) {
    return package_invalid("DOCX provenance metadata shape is invalid");
  }
  part->second.replace(found, pattern.size(), replacement);
  return {};
}

}  // namespace

foundation::Result<CompiledWordDocument> compile(
    std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links) {
  if (auto valid = validate_executive_document(title, sections, source_links); !valid) {
    return std::unexpected(valid.error());
  }
  BodyWriter writer;
  writer.title(title);
  for (std::size_t index = 0; index < sections.size(); ++index) {
    writer.section(sections[index], index, source_links);
  }
  auto packaged = foundation::office_zip::write_store_zip(
      word_package_parts(writer.body, writer.hyperlink_targets));
  if (!packaged) return package_invalid("DOCX package creation failed: " + packaged.error().message);
  auto parts = foundation::office_zip::read_zip(*packaged);
  if (!parts) return std::unexpected(parts.error());
  if (auto patched = patch_part(*parts, "docProps/core.xml", "</cp:coreProperties>",
                                "<cp:category>AI-Assisted Business Deliverable</cp:category>"
                                "</cp:coreProperties>");
      !patched) {
    return std::unexpected(patched.error());
  }
  if (auto patched = patch_part(*parts, "docProps/custom.xml", "<vt:lpwstr>true</vt:lpwstr>",
                                "<vt:bool>true</vt:bool>");
      !patched) {
    return std::unexpected(patched.error());
  }
  auto bytes = foundation::office_zip::write_store_zip(*parts);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto checked = a6_tools::office::verify("docx", *bytes); !checked) {
    return std::unexpected(checked.error());
  }
  return CompiledWordDocument{std::move(*bytes), writer.page_breaks};
}

}  // namespace vask::execution::compilers::docx_compiler
