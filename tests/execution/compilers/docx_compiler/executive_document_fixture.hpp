// A large executive document that exercises every part of the Word design: the report opening,
// 48 sections, a 24-column and a 256-row table, breaks on sections 1, 2 and 4 (the first does not
// count), links whose addresses hold "&", texts with the XML specials, a two-line callout, a form
// feed and letters outside the Basic Multilingual Plane.
#pragma once

#include <string>
#include <vector>

#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/office_models/executive_section.hpp"

namespace vask::execution::compilers::docx_compiler::testing {

struct ExecutiveDocument {
  std::string title;
  std::vector<ExecutiveSection> sections;
  std::vector<DocumentSectionSourceLinksV2> links;
};

inline ExecutiveDocument large_executive_document() {
  ExecutiveDocument document;
  document.title = "Vendor review: Q3 & \"next\" steps <draft>";
  ExecutiveSection summary;
  summary.heading = "Executive Summary";
  summary.pageBreakBefore = true;
  summary.paragraphs = {"This report compares options for 'Vendor A' & <Vendor B>.",
                        "Line one of a paragraph\nline two\r\nline three"};
  summary.callout = "Validate the recommendation.\nThen approve it.";
  summary.bullets = {"Define criteria.", "Record owners \xF0\x9D\x90\x80\xF0\x9D\x90\x81."};
  document.sections.push_back(summary);

  ExecutiveSection findings;
  findings.heading = "Findings";
  findings.pageBreakBefore = true;
  findings.paragraphs = {"Extracted text with a form\x0C" "feed from a PDF."};
  ExecutiveTable wide;
  for (int c = 0; c < 24; ++c) wide.headers.push_back("Col " + std::to_string(c + 1));
  wide.rows = {{"a", "b & c"}, {"x"}};
  findings.table = wide;
  document.sections.push_back(findings);

  ExecutiveSection recommendations;
  recommendations.heading = "Recommendations";
  recommendations.headingLevel = 2;
  recommendations.callout = "The strongest verified fit.";
  document.sections.push_back(recommendations);

  ExecutiveSection actions;
  actions.heading = "Action Items";
  actions.headingLevel = 3;
  actions.pageBreakBefore = true;
  ExecutiveTable tall{{"Action", "Owner", "Due Date"}, {}};
  for (int r = 0; r < 256; ++r) {
    tall.rows.push_back({"Action " + std::to_string(r), "Owner " + std::to_string(r % 7), ""});
  }
  actions.table = tall;
  document.sections.push_back(actions);

  for (int s = 4; s < 48; ++s) {
    ExecutiveSection filler;
    filler.heading = "Appendix " + std::to_string(s);
    filler.paragraphs = {"Appendix paragraph " + std::to_string(s) + "."};
    document.sections.push_back(filler);
  }
  document.links = {
      {0,
       {{"ev-1", "Market report & outlook", "https://example.com/report?a=1&b=2"},
        {"ev-2", "Pricing <table>", "http://example.org/pricing"}}},
      {3, {{"ev-1", "Action source", "https://example.com/actions/"}}},
  };
  return document;
}

}  // namespace vask::execution::compilers::docx_compiler::testing
