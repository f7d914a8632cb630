#include "execution/compilers/deliverables/evidence_contract_check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vask::execution::compilers {
namespace {

using docx_compiler::ExecutiveSection;

DocumentEvidenceContractV1 valid_contract() {
  DocumentEvidenceContractV1 contract;
  contract.schemaVersion = 1;
  contract.sourceEvidence = {
      {"e1", "Source One", "https://a.example/1", "a.example", 1, std::nullopt, {"claim"}},
      {"e2", "Source Two", "http://b.example/2", "b.example", 2, std::nullopt, {"claim"}}};
  contract.citedEvidenceIds = {"e1", "e2"};
  contract.claimCitations = {{"claim", {"e1", "e2"}}};
  contract.requiredClaimKeys = {"claim"};
  contract.limitations = {"Figures are estimates."};
  contract.asOfStatement = "As of May 2026.";
  return contract;
}

std::vector<DocumentSectionSourceLinksV2> valid_links() {
  return {{0,
           {{"e1", "Source One", "https://a.example/1"},
            {"e1", "Source One", "https://a.example/1"},
            {"e2", "Source Two", "http://b.example/2"}}}};
}

TEST(EvidenceContractCheck, Rules) {
  ExecutiveSection body;
  body.paragraphs = {"Figures are", "estimates."};
  body.table = docx_compiler::ExecutiveTable{{"Note"}, {{"Figures are estimates. As of May 2026."}}};
  const std::vector<ExecutiveSection> sections{body};
  using Change = std::function<void(DocumentEvidenceContractV1&,
                                    std::vector<DocumentSectionSourceLinksV2>&)>;
  struct Case {
    std::string name;
    Change change;
    std::optional<std::pair<std::string, std::string>> refusal;  // code, path
  };
  const Case cases[] = {
      {"valid", [](auto&, auto&) {}, std::nullopt},
      {"version 2", [](auto& c, auto&) { c.schemaVersion = 2; },
       std::pair{"document_evidence_contract_incomplete", "$.evidenceContract"}},
      {"zero retrieval", [](auto& c, auto&) { c.sourceEvidence[0].retrievedAtUnixMs = 0; },
       std::pair{"evidence_identity_mismatch", "$.evidenceContract.sourceEvidence"}},
      {"capital scheme", [](auto& c, auto&) { c.sourceEvidence[0].canonicalUrl = "HTTPS://a"; },
       std::pair{"evidence_identity_mismatch", "$.evidenceContract.sourceEvidence"}},
      {"cited with a space", [](auto& c, auto&) { c.citedEvidenceIds[0] = "e1 "; },
       std::pair{"unknown_evidence_id", "$.evidenceContract.citedEvidenceIds"}},
      {"source not listing the claim", [](auto& c, auto&) { c.sourceEvidence[1].claimKeys = {}; },
       std::pair{"evidence_identity_mismatch", "$.evidenceContract.claimCitations"}},
      {"uncovered claim", [](auto& c, auto&) { c.requiredClaimKeys.push_back("other"); },
       std::pair{"document_claim_coverage_incomplete", "$.evidenceContract.claimCitations"}},
      {"no links", [](auto&, auto& l) { l.clear(); },
       std::pair{"source_disclosure_missing", "$.sourceLinks"}},
      {"link past the sections", [](auto&, auto& l) { l[0].sectionIndex = 1; },
       std::pair{"source_placement_invalid", "$.sourceLinks"}},
      {"title case differs", [](auto&, auto& l) { l[0].links[0].title = "source one"; },
       std::pair{"evidence_identity_mismatch", "$.sourceLinks"}},
      {"one cited unlinked", [](auto&, auto& l) { l[0].links.pop_back(); },
       std::pair{"source_disclosure_missing", "$.sourceLinks"}},
      {"two link sections", [](auto&, auto& l) { l.push_back(l[0]); },
       std::pair{"source_presentation_duplicated", "$.sourceLinks"}},
      {"split limitation", [](auto& c, auto&) { c.limitations = {"are estimates."}; }, std::nullopt},
      {"limitation across paragraphs", [](auto& c, auto&) { c.limitations = {"Figures are\nestimates."}; },
       std::nullopt},
      {"blank as-of", [](auto& c, auto&) { c.asOfStatement = "  "; },
       std::pair{"document_disclosure_missing", "$.sections"}},
      {"undisclosed limitation", [](auto& c, auto&) { c.limitations = {"Unaudited."}; },
       std::pair{"document_disclosure_missing", "$.sections"}},
  };
  for (const Case& c : cases) {
    DocumentEvidenceContractV1 contract = valid_contract();
    std::vector<DocumentSectionSourceLinksV2> links = valid_links();
    c.change(contract, links);
    auto checked = validate_document_evidence_contract(contract, "Title", sections, links);
    if (!c.refusal) {
      EXPECT_TRUE(checked.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << c.name;
    EXPECT_EQ(checked.error(), executive_docx_refusal("evidence_validation", c.refusal->first,
                                                      c.refusal->second))
        << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::compilers
