// The clause comparison over documents built in memory: alignment, change kinds, redline, the
// vendor matrix, the summary and the digest of the compact result.
#include "execution/documents/comparison/clause_comparison.hpp"

#include <gtest/gtest.h>

#include "execution/documents/comparison/clause_diff.hpp"
#include "execution/documents/comparison/comparison_sources.hpp"
#include "execution/documents/comparison/section_views.hpp"
#include "execution/documents/comparison/text_normalization.hpp"
#include "foundation/json_reader.hpp"
#include "support/sha256sum.hpp"

namespace vask::execution::documents::comparison {
namespace {

using testing::Section;
using testing::source;

DocumentTable fee_table(const std::string& annual_fee, const std::string& dash_value) {
  DocumentTable table;
  table.table_id = "table-0001";
  table.headers = {"Item", "Amount"};
  table.records = {foundation::Json{{"Item", "Annual Fee"}, {"Amount", annual_fee}},
                   foundation::Json{{"Item", "—"}, {"Amount", dash_value}}};
  return table;
}

TEST(NormalizeText, KeepsLettersDigitsAndMoneySigns) {
  const std::pair<std::string, std::string> cases[] = {
      {"Net-30 (USD $1,200.50)", "net 30 usd $1 200.50"},
      {"—", ""},
      {"  Payment Terms:\t", "payment terms"},
      {"ΣΑΣ 50% Straße", "σασ 50% straße"},
      {"a\xff" "b", "a b"},
  };
  for (const auto& [text, normalized] : cases) EXPECT_EQ(normalize_text(text), normalized) << text;
  EXPECT_EQ(normalize_terms({" Payment Terms!", "payment   terms", "*", "Fee"}),
            (std::vector<std::string>{"payment terms", "fee"}));
}

TEST(DiffFragments, MarksTheChangedWordOnEachSide) {
  const auto [left, right] = diff_fragments("pay within 30 days", "pay within 45 days");
  EXPECT_EQ(left, (std::vector<DiffFragment>{{DiffFragmentKind::unchanged, "pay within"},
                                             {DiffFragmentKind::removed, "30"},
                                             {DiffFragmentKind::unchanged, "days"}}));
  EXPECT_EQ(right, (std::vector<DiffFragment>{{DiffFragmentKind::unchanged, "pay within"},
                                              {DiffFragmentKind::added, "45"},
                                              {DiffFragmentKind::unchanged, "days"}}));
}

TEST(SectionViews, CutsLongSectionsAfterTheLastBlankLine) {
  const std::string first(4000, 'x');
  const std::string body = first + "\n\n" + std::string(3000, 'y');
  const auto views = section_views(source("a.md", {{"Scope", body}}), {});
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].title, "Scope");
  EXPECT_EQ(views[0].text, first);  // the repeated heading line is left out
  EXPECT_EQ(views[1].text, std::string(3000, 'y'));

  // Without a blank line the cut falls back to a character boundary at or below 6144 bytes.
  const std::string wide = std::string(6143, 'x') + "é" + "tail";
  const auto cut = section_views(source("b.md", {{"Scope", wide}}), {});
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].text.size(), 6143u);
  EXPECT_EQ(cut[1].text, "étail");
}

TEST(SectionViews, SkipsBadOffsetsAndNarrowsToFocus) {
  auto document = source("a.md", {{"Payments", "Payments are scheduled monthly."},
                                  {"Liability", "Liability is limited."}});
  document.metadata.sections.push_back(document.metadata.sections[0]);
  document.metadata.sections.back().start_utf8 = document.markdown.size() + 1;
  EXPECT_EQ(section_views(document, {}).size(), 2u);
  const auto focused = section_views(document, {"payment schedule"});
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_EQ(focused[0].title, "Payments");
  // A term found nowhere keeps every view.
  EXPECT_EQ(section_views(document, {"liabilities"}).size(), 2u);

  document.metadata.sections.clear();
  const auto whole = section_views(document, {});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].title, "a.md");
}

TEST(ComputeResult, ComparesTwoVersionsOfAContract) {
  const auto first =
      source("v1.md",
             {{"Payment Terms", "Invoices are due within 30 days of receipt."},
              {"Limitation of Liability",
               "Liability is capped at the fees paid in the prior twelve months."}},
             {fee_table("$12,000", "n/a")});
  const auto second =
      source("v2.md",
             {{"Payment Terms", "Invoices are due within 45 days of receipt."},
              {"Limitation of Liability",
               "Liability is capped at the fees paid in the prior twelve months."},
              {"Termination", "Either party may terminate with 60 days notice."}},
             {fee_table("$14,500 | billed yearly", "TBD")});
  auto result = compute_result("project_1", {first, second}, {}, {});
  ASSERT_TRUE(result) << result.error();

  ASSERT_EQ(result->alignments.size(), 3u);
  const ClauseAlignment& payment = result->alignments[0];
  EXPECT_EQ(payment.title, "Payment Terms");
  EXPECT_EQ(payment.cells[0].change_kind, ClauseChangeKind::modified);
  EXPECT_EQ(payment.cells[1].fragments,
            (std::vector<DiffFragment>{{DiffFragmentKind::unchanged, "Invoices are due within"},
                                       {DiffFragmentKind::added, "45"},
                                       {DiffFragmentKind::unchanged, "days of receipt."}}));
  EXPECT_EQ(result->alignments[1].cells[1].change_kind, ClauseChangeKind::unchanged);
  const ClauseAlignment& added = result->alignments[2];
  EXPECT_EQ(added.alignment_id, "alignment_002");
  EXPECT_EQ(added.cells[0].change_kind, ClauseChangeKind::unchanged);
  EXPECT_FALSE(added.cells[0].content);
  EXPECT_EQ(added.cells[1].change_kind, ClauseChangeKind::added);

  const ComparisonExecutiveSummary& summary = result->executive_summary;
  EXPECT_EQ(summary.added_count, 1u);
  EXPECT_EQ(summary.removed_count, 0u);
  EXPECT_EQ(summary.modified_count, 1u);
  EXPECT_EQ(summary.unchanged_count, 1u);

  // The "—" label normalises to nothing and would match every text: it is not a metric.
  EXPECT_EQ(summary.highlighted_topics,
            (std::vector<std::string>{"payment terms", "liability cap", "rates and fees",
                                      "Annual Fee"}));
  ASSERT_EQ(result->matrix.size(), 4u);
  EXPECT_EQ(result->matrix[0].values[1].value, "Invoices are due within 45 days of receipt.");
  EXPECT_EQ(result->matrix[3].values[0].value, "Item: Annual Fee; Amount: $12,000");
  EXPECT_EQ(result->matrix[3].values[1].value, "Item: Annual Fee; Amount: $14,500 | billed yearly");

  EXPECT_EQ(result->result_sha256, result_digest(*result));
  auto read = foundation::read_json_value<DocumentComparisonResult>(
      foundation::write_json_value(*result));
  ASSERT_TRUE(read);
  EXPECT_EQ(result_digest(*read), result->result_sha256);
  read->alignments[0].cells[1].fragments[1].text = "46";
  EXPECT_NE(result_digest(*read), result->result_sha256);
}

TEST(ComputeResult, OneClauseDocumentsGiveTheWrittenDigestText) {
  const auto first = source("a.md", {{"Fees", "Pay \"within\" 30 days."}});
  const auto second = source("b.md", {{"Fees", "Pay \"within\" 45 days."}});
  auto result = compute_result("project_1", {first, second}, {}, {});
  ASSERT_TRUE(result) << result.error();
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  const std::string expected =
      R"({"projectId":"project_1","documents":[{"documentId":"project_document_a",)"
      R"("displayName":"a.md","format":"markdown","contentSha256":")" + a + R"("},)"
      R"({"documentId":"project_document_b","displayName":"b.md","format":"markdown",)"
      R"("contentSha256":")" + b + R"("}],"executiveSummary":{"addedCount":0,"removedCount":0,)"
      R"("modifiedCount":1,"unchangedCount":0,"highlightedTopics":["rates and fees"]},)"
      R"("alignments":[{"alignmentId":"alignment_000","title":"Fees","cells":[)"
      R"({"documentId":"project_document_a","sectionTitle":"Fees",)"
      R"("content":"Pay \"within\" 30 days.","changeKind":"modified","fragments":[)"
      R"({"kind":"unchanged","text":"Pay \"within\""},{"kind":"removed","text":"30"},)"
      R"({"kind":"unchanged","text":"days."}]},)"
      R"({"documentId":"project_document_b","sectionTitle":"Fees",)"
      R"("content":"Pay \"within\" 45 days.","changeKind":"modified","fragments":[)"
      R"({"kind":"unchanged","text":"Pay \"within\""},{"kind":"added","text":"45"},)"
      R"({"kind":"unchanged","text":"days."}]}]}],)"
      R"("matrix":[{"metric":"rates and fees","values":[)"
      R"({"documentId":"project_document_a","value":"Pay \"within\" 30 days."},)"
      R"({"documentId":"project_document_b","value":"Pay \"within\" 45 days."}]}]})";
  EXPECT_EQ(result_digest_text(*result), expected);
  EXPECT_EQ(result->result_sha256, test_support::sha256sum(expected));
}

TEST(ComputeResult, AlignsLaterDocumentsOnlyAgainstTheBaseline) {
  const auto baseline = source("a.md", {{"Scope", "The vendor supplies laptops."},
                                        {"Warranty", "One year parts warranty."}});
  const auto second = source("b.md", {{"Scope", "The vendor supplies laptops."},
                                      {"Support", "Phone support on weekdays."}});
  const auto third = source("c.md", {{"Scope", "The vendor supplies tablets."},
                                     {"Support", "Phone support on weekdays."}});
  auto result = compute_result("project_1", {baseline, second, third}, {}, {});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->alignments.size(), 4u);  // Support gets a row per later document
  const ClauseAlignment& scope = result->alignments[0];
  // The baseline's redline is against its partner (b.md), which equals it.
  EXPECT_EQ(scope.cells[0].change_kind, ClauseChangeKind::modified);
  EXPECT_EQ(scope.cells[0].fragments,
            (std::vector<DiffFragment>{{DiffFragmentKind::unchanged,
                                        "The vendor supplies laptops."}}));
  EXPECT_EQ(scope.cells[2].change_kind, ClauseChangeKind::modified);
  const ClauseAlignment& warranty = result->alignments[1];
  EXPECT_EQ(warranty.cells[0].change_kind, ClauseChangeKind::modified);
  EXPECT_EQ(warranty.cells[1].change_kind, ClauseChangeKind::removed);
  EXPECT_EQ(result->executive_summary.added_count, 2u);
  EXPECT_EQ(result->executive_summary.removed_count, 1u);
  EXPECT_EQ(result->executive_summary.modified_count, 1u);

  for (const std::size_t count : {std::size_t{1}, std::size_t{6}}) {
    const std::vector<data::store::ProjectDocumentSource> sources(count, baseline);
    auto refused = compute_result("project_1", sources, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "document_comparison_count_invalid");
  }
}

}  // namespace
}  // namespace vask::execution::documents::comparison
