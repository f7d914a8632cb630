#include "execution/compilers/deliverables/executive_report_template.hpp"

#include <string>

namespace vask::execution::compilers {

using docx_compiler::ExecutiveSection;
using docx_compiler::ExecutiveTable;

std::vector<ExecutiveSection> executive_report_template(std::string_view title) {
  std::vector<ExecutiveSection> sections(4);
  sections[0].heading = "Executive Summary";
  sections[0].paragraphs = {
      "This report provides a structured decision framework for " + std::string(title) +
      ". It organizes the work required to compare options, validate evidence, and reach an "
      "accountable decision."};
  sections[0].callout = "Validate the final recommendation against current evidence before approval.";
  sections[0].bullets = {"Define the decision criteria and their relative importance.",
                         "Confirm that every material claim has current supporting evidence.",
                         "Record assumptions, constraints, owners, and approval dates."};

  sections[1].heading = "Findings";
  sections[1].pageBreakBefore = true;
  sections[1].paragraphs = {
      "The available options should be assessed consistently across value, cost, implementation "
      "effort, operational risk, and long-term fit. Findings remain provisional until the "
      "underlying evidence is reviewed and confirmed."};
  sections[1].bullets = {"Compare like-for-like commercial and operational terms.",
                         "Separate verified facts from estimates and open questions.",
                         "Identify dependencies that could change cost, timing, or risk."};
  sections[1].table = ExecutiveTable{
      {"Decision Area", "Evidence Required", "Status"},
      {{"Business value", "Validated outcomes and success measures", "To confirm"},
       {"Commercial terms", "Current pricing and contract terms", "To confirm"},
       {"Delivery risk", "Dependencies, controls, and accountable owners", "To confirm"}}};

  sections[2].heading = "Recommendations";
  sections[2].paragraphs = {
      "Use a weighted evaluation with documented evidence, then review the leading option against "
      "budget, implementation capacity, and material risks before approval. Do not select an "
      "option solely from unverified assumptions."};
  sections[2].callout =
      "The recommended option should be the strongest verified fit, not merely the lowest "
      "initial price.";
  sections[2].bullets = {"Agree on scoring criteria before reviewing final proposals.",
                         "Resolve material evidence gaps with the responsible owner.",
                         "Document the decision rationale and conditions for success."};

  sections[3].heading = "Action Items";
  sections[3].pageBreakBefore = true;
  sections[3].paragraphs = {
      "Complete the following actions to turn the comparison into a decision-ready "
      "recommendation. Assign one accountable owner and a realistic due date to every item."};
  sections[3].bullets = {"Confirm evaluation criteria, weightings, and approval authority.",
                         "Collect current commercial, technical, security, and service evidence.",
                         "Score each option and review significant differences.",
                         "Approve the preferred option or record the reason for deferral."};
  sections[3].table = ExecutiveTable{{"Action", "Owner", "Due Date"},
                                     {{"Validate evidence", "Assign owner", "Set date"},
                                      {"Complete evaluation", "Assign owner", "Set date"},
                                      {"Record final decision", "Assign owner", "Set date"}}};
  return sections;
}

}  // namespace vask::execution::compilers
