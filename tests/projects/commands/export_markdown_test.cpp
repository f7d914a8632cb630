// The Markdown of a comparison and of a cited answer, against texts written from the templates.
#include "projects/commands/export_markdown.hpp"

#include <gtest/gtest.h>

namespace vask::projects::commands {
namespace {

namespace comparison = execution::documents::comparison;
using comparison::ClauseChangeKind;
using comparison::DiffFragmentKind;

comparison::DocumentComparisonResult comparison_fixture() {
  comparison::DocumentComparisonResult result;
  result.documents = {{"project_document_a", "v1.md", execution::documents::DocumentFormat::markdown,
                       std::string(64, 'a')},
                      {"project_document_b", "v2 | final.md",
                       execution::documents::DocumentFormat::markdown, std::string(64, 'b')}};
  result.executive_summary = {1, 2, 3, 4, {"Annual Fee"}};
  result.matrix = {{"Annual Fee",
                    {{"project_document_a", " $12,000 "},
                     {"project_document_b", "$14,500 | billed\r\nyearly"}}},
                   {"term", {{"project_document_b", "two years"}}}};
  comparison::ClauseAlignment payment{"alignment_000", "Payment", {}};
  payment.cells.push_back({"project_document_a", "Payment", "Pay within 30 days.",
                           ClauseChangeKind::modified,
                           {{DiffFragmentKind::unchanged, "Pay within"},
                            {DiffFragmentKind::removed, "30"},
                            {DiffFragmentKind::unchanged, "days."}}});
  payment.cells.push_back({"project_document_b", "Payment", "Pay within 45 days.",
                           ClauseChangeKind::modified,
                           {{DiffFragmentKind::unchanged, "Pay within"},
                            {DiffFragmentKind::added, "45"},
                            {DiffFragmentKind::unchanged, "days."},
                            {DiffFragmentKind::added, "net"}}});
  comparison::ClauseAlignment added{"alignment_001", "Termination", {}};
  added.cells.push_back({"project_document_a", std::nullopt, std::nullopt,
                         ClauseChangeKind::unchanged, {}});
  added.cells.push_back({"project_document_b", "Termination", "Either party may end it.",
                         ClauseChangeKind::added, {{DiffFragmentKind::removed, ""}}});
  added.cells.push_back({"project_document_c", std::nullopt, std::nullopt,
                         ClauseChangeKind::removed, {}});
  result.alignments = {payment, added};
  return result;
}

TEST(ComparisonMarkdown, FollowsTheTemplate) {
  const auto result = comparison_fixture();
  EXPECT_EQ(comparison_title(result), "Document Comparison: v1.md vs. v2 | final.md");
  const std::string expected =
      "# Title\n\n## Executive Summary\n\n- 3 modified sections\n- 1 added sections\n"
      "- 2 removed sections\n- 4 unchanged sections\n\n"
      "## Comparison Matrix\n\n| Metric | v1.md | v2 \\| final.md |\n| --- | --- | --- |\n"
      "| Annual Fee | $12,000 | $14,500 \\| billed  yearly |\n"
      "| term |  | two years |\n\n"
      "## Clause Redline\n\n"
      "### Payment\n\n"
      "**v1.md (modified)**\n\nPay within 30 days.\n\nRemoved: 30\n\n"
      "**v2 | final.md (modified)**\n\nPay within 45 days.\n\nAdded: 45 net\n\n"
      "### Termination\n\n"
      "**v1.md (unchanged)**\n\nNo corresponding section\n\n"
      "**v2 | final.md (added)**\n\nEither party may end it.\n\n"
      "**Document (removed)**\n\nNo corresponding section\n\n";
  EXPECT_EQ(comparison_markdown(result, "Title"), expected);
}

TEST(ComparisonMarkdown, AnEmptyMatrixLeavesNoTable) {
  auto result = comparison_fixture();
  result.matrix.clear();
  result.alignments.clear();
  EXPECT_EQ(comparison_markdown(result, "T"),
            "# T\n\n## Executive Summary\n\n- 3 modified sections\n- 1 added sections\n"
            "- 2 removed sections\n- 4 unchanged sections\n\n## Clause Redline\n\n");
}

TEST(AnswerMarkdown, ListsClaimsWithLabelsAndTheSources) {
  ProjectDocumentCitation first;
  first.label = "[a.pdf, Page 2]";
  first.heading = "Fees";
  ProjectDocumentCitation second;
  second.label = "[b.pdf, Page 7]";
  second.heading = "Terms | notes";
  ProjectDocumentAnswerResult answer;
  answer.question = "What are the fees?";
  answer.claims = {{"Fees rose.", {first, second}}, {"Terms held.", {second}}};
  answer.sources_cited = {first, second};
  EXPECT_EQ(answer_markdown(answer),
            "# Document Summary\n\n## Question\n\nWhat are the fees?\n\n## Summary\n\n"
            "- Fees rose. [a.pdf, Page 2] [b.pdf, Page 7]\n- Terms held. [b.pdf, Page 7]\n"
            "\n## Sources Cited\n\n- [a.pdf, Page 2]. Fees\n- [b.pdf, Page 7]. Terms | notes\n");
  answer.claims.clear();
  answer.sources_cited.clear();
  EXPECT_EQ(answer_markdown(answer),
            "# Document Summary\n\n## Question\n\nWhat are the fees?\n\n## Summary\n\n"
            "\n## Sources Cited\n\n");
}

}  // namespace
}  // namespace vask::projects::commands
