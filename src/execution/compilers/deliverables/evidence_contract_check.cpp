#include "execution/compilers/deliverables/evidence_contract_check.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

using docx_compiler::ExecutiveSection;

std::unexpected<ToolResolutionDiagnosticV1> refuse(std::string_view code, std::string_view path) {
  return std::unexpected(executive_docx_refusal("evidence_validation", code, path));
}

bool blank(std::string_view text) { return foundation::trim_white_space(text).empty(); }

// Title, then per section its heading, paragraphs, callout, bullets, table headers and cells,
// joined by line feeds (empty pieces included).
std::string document_text(std::string_view title, const std::vector<ExecutiveSection>& sections) {
  std::string text(title);
  const auto add = [&](std::string_view piece) {
    text += '\n';
    text += piece;
  };
  for (const ExecutiveSection& section : sections) {
    add(section.heading);
    for (const std::string& paragraph : section.paragraphs) add(paragraph);
    if (section.callout) add(*section.callout);
    for (const std::string& bullet : section.bullets) add(bullet);
    if (section.table) {
      for (const std::string& header : section.table->headers) add(header);
      for (const auto& row : section.table->rows) {
        for (const std::string& cell : row) add(cell);
      }
    }
  }
  return text;
}

}  // namespace

std::expected<void, ToolResolutionDiagnosticV1> validate_document_evidence_contract(
    const DocumentEvidenceContractV1& contract, std::string_view title,
    const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links) {
  if (contract.schemaVersion != 1) {
    return refuse("document_evidence_contract_incomplete", "$.evidenceContract");
  }
  std::map<std::string, const DocumentSourceEvidenceV1*> sources;
  for (const DocumentSourceEvidenceV1& source : contract.sourceEvidence) {
    if (!sources.emplace(source.evidenceId, &source).second) {
      return refuse("evidence_identity_mismatch", "$.evidenceContract.sourceEvidence");
    }
  }
  for (const DocumentSourceEvidenceV1& source : contract.sourceEvidence) {
    const bool web_address = source.canonicalUrl.starts_with("https://") ||
                             source.canonicalUrl.starts_with("http://");
    if (blank(source.evidenceId) || blank(source.title) || blank(source.publisherOrDomain) ||
        source.retrievedAtUnixMs == 0 || !web_address) {
      return refuse("evidence_identity_mismatch", "$.evidenceContract.sourceEvidence");
    }
  }
  std::set<std::string> cited;
  for (const std::string& id : contract.citedEvidenceIds) {
    if (!cited.insert(id).second || !sources.contains(id)) {
      return refuse("unknown_evidence_id", "$.evidenceContract.citedEvidenceIds");
    }
  }
  std::set<std::string> required;
  for (const std::string& key : contract.requiredClaimKeys) {
    if (blank(key) || !required.insert(key).second) {
      return refuse("document_claim_authority_invalid", "$.evidenceContract.requiredClaimKeys");
    }
  }
  std::set<std::string> covered;
  for (const DocumentClaimCitationV1& citation : contract.claimCitations) {
    if (blank(citation.claimKey) || citation.evidenceIds.empty()) {
      return refuse("document_claim_citation_incomplete", "$.evidenceContract.claimCitations");
    }
    std::set<std::string> seen;
    for (const std::string& id : citation.evidenceIds) {
      const auto source = sources.find(id);
      const bool lists_claim =
          source != sources.end() &&
          std::find(source->second->claimKeys.begin(), source->second->claimKeys.end(),
                    citation.claimKey) != source->second->claimKeys.end();
      if (!seen.insert(id).second || !cited.contains(id) || !lists_claim) {
        return refuse("evidence_identity_mismatch", "$.evidenceContract.claimCitations");
      }
    }
    covered.insert(citation.claimKey);
  }
  for (const std::string& key : contract.requiredClaimKeys) {
    if (!covered.contains(key)) {
      return refuse("document_claim_coverage_incomplete", "$.evidenceContract.claimCitations");
    }
  }
  if (source_links.size() > 1) return refuse("source_presentation_duplicated", "$.sourceLinks");
  if (source_links.size() == 1) {
    const DocumentSectionSourceLinksV2& placed = source_links.front();
    if (placed.sectionIndex >= sections.size() || placed.links.empty()) {
      return refuse("source_placement_invalid", "$.sourceLinks");
    }
    std::set<std::string> linked;
    for (const DocumentSourceLinkV2& link : placed.links) {
      const auto source = sources.find(link.evidenceId);
      if (source == sources.end()) return refuse("unknown_evidence_id", "$.sourceLinks");
      if (!cited.contains(link.evidenceId) || link.title != source->second->title ||
          link.canonicalUrl != source->second->canonicalUrl) {
        return refuse("evidence_identity_mismatch", "$.sourceLinks");
      }
      linked.insert(link.evidenceId);
    }
    if (linked != cited) return refuse("source_disclosure_missing", "$.sourceLinks");
  } else if (!cited.empty()) {
    return refuse("source_disclosure_missing", "$.sourceLinks");
  }
  const std::string text = document_text(title, sections);
  for (const std::string& limitation : contract.limitations) {
    if (blank(limitation) || text.find(limitation) == std::string::npos) {
      return refuse("document_disclosure_missing", "$.sections");
    }
  }
  if (contract.asOfStatement &&
      (blank(*contract.asOfStatement) || text.find(*contract.asOfStatement) == std::string::npos)) {
    return refuse("document_disclosure_missing", "$.sections");
  }
  return {};
}

}  // namespace vask::execution::compilers
