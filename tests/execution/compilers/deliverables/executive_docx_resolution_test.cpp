#include "execution/compilers/deliverables/executive_docx_resolution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;
using docx_compiler::ExecutiveSection;

class ExecutiveDocxResolution : public ::testing::Test {
 protected:
  ExecutiveDocxExportRequest request(std::string markdown = "") {
    ExecutiveDocxExportRequest r;
    r.destinationRoot = root_.path().string();
    if (!markdown.empty()) r.contentMarkdown = std::move(markdown);
    return r;
  }

  std::expected<ResolvedDeliverable, ToolResolutionDiagnosticV1> resolve(
      ExecutiveDocxExportRequest r) {
    return resolve_executive_docx_with_diagnostics(
        *DeliverableEffectContext::make("turn", "action", "key"), std::move(r));
  }

  static ResolvedExecutiveDocx arguments_of(const ResolvedDeliverable& resolved) {
    return std::get<ResolvedExecutiveDocx>(*read_resolved_deliverable(resolved.first.value));
  }

  test_support::TempDir root_;
};

TEST_F(ExecutiveDocxResolution, MarkdownTitleAndGivenTitle) {
  const std::string markdown = "# Q3 Review\n\nplain line";
  auto alone = resolve(request(markdown));
  ASSERT_TRUE(alone.has_value());
  ResolvedExecutiveDocx resolved = arguments_of(*alone);
  EXPECT_EQ(resolved.title, "Q3 Review");
  EXPECT_EQ(resolved.sections.at(0).heading, "");
  EXPECT_EQ(resolved.destination_path,
            (fs::canonical(root_.path()) / "Q3_Review.docx").string());

  ExecutiveDocxExportRequest other = request(markdown);
  other.title = "Board Pack";
  resolved = arguments_of(*resolve(std::move(other)));
  EXPECT_EQ(resolved.title, "Board Pack");
  EXPECT_EQ(resolved.sections.at(0).heading, "Q3 Review");

  // Over a headed first section a different markdown title is dropped, adding no section.
  ExecutiveDocxExportRequest headed = request("# Q3 Review\n## Intro\ntext");
  headed.title = "Board Pack";
  resolved = arguments_of(*resolve(std::move(headed)));
  ASSERT_EQ(resolved.sections.size(), 1u);
  EXPECT_EQ(resolved.sections[0].heading, "Intro");
}

TEST_F(ExecutiveDocxResolution, TemplateAndPageCounts) {
  auto templated = resolve(request());
  ASSERT_TRUE(templated.has_value());
  ResolvedExecutiveDocx resolved = arguments_of(*templated);
  EXPECT_EQ(resolved.title, "Executive Report");
  ASSERT_EQ(resolved.sections.size(), 4u);
  EXPECT_TRUE(resolved.sections[1].pageBreakBefore);
  EXPECT_TRUE(resolved.sections[3].pageBreakBefore);
  EXPECT_EQ(fs::path(resolved.destination_path).filename(), "Executive_Report.docx");

  ExecutiveDocxExportRequest suppressed = request();
  suppressed.suppressDefaultTitle = true;
  resolved = arguments_of(*resolve(std::move(suppressed)));
  EXPECT_EQ(resolved.title, "");
  EXPECT_NE(resolved.sections[0].paragraphs[0].find("for Executive Report."), std::string::npos);

  ExecutiveDocxExportRequest two_pages = request();
  two_pages.pageCount = 2;
  resolved = arguments_of(*resolve(std::move(two_pages)));
  EXPECT_EQ((std::vector<bool>{resolved.sections[0].pageBreakBefore,
                               resolved.sections[1].pageBreakBefore,
                               resolved.sections[2].pageBreakBefore,
                               resolved.sections[3].pageBreakBefore}),
            (std::vector<bool>{false, false, true, false}));
}

TEST_F(ExecutiveDocxResolution, RefusalsWriteNothing) {
  std::ofstream(root_.path() / "taken.docx") << "keep";
  const auto with = [&](auto change) {
    ExecutiveDocxExportRequest r = request();
    change(r);
    return r;
  };
  struct Case {
    std::string name;
    ExecutiveDocxExportRequest request;
    std::string stage;
    std::string code;
    std::string path;
  };
  std::vector<ExecutiveSection> many(49);
  for (ExecutiveSection& section : many) section.paragraphs = {"text"};
  std::vector<ExecutiveSection> long_section(1);
  long_section[0].paragraphs.assign(65, "text");
  const Case cases[] = {
      {"bad markdown", with([](auto& r) { r.contentMarkdown = "# only"; }),
       "request_normalization", "document_request_invalid", "$.contentMarkdown"},
      {"page count 13", with([](auto& r) { r.pageCount = 13; }), "request_normalization",
       "document_request_invalid", "$.pageCount"},
      {"page count 5 over the template", with([](auto& r) { r.pageCount = 5; }),
       "request_normalization", "document_request_invalid", "$.pageCount"},
      {"49 sections", with([&](auto& r) { r.sections = many; }), "request_normalization",
       "document_request_invalid", "$"},
      {"65 paragraphs", with([&](auto& r) { r.sections = long_section; }),
       "request_normalization", "document_request_invalid", "$"},
      {"headings out of order",
       with([](auto& r) {
         r.requestedOfficeStructure = RequestedOfficeStructureV1{
             std::nullopt, {{"Recommendations"}, {"Findings"}}, {}, {}};
       }),
       "structure_validation", "document_requested_structure_mismatch",
       "$.requestedOfficeStructure.headings"},
      {"contract version 2",
       with([](auto& r) {
         r.evidenceContract = DocumentEvidenceContractV1{};
         r.evidenceContract->schemaVersion = 2;
       }),
       "evidence_validation", "document_evidence_contract_incomplete", "$.evidenceContract"},
      {"missing folder", with([&](auto& r) { r.destinationRoot = (root_.path() / "no").string(); }),
       "destination_resolution", "invalid_output_target", "$.destinationRoot"},
      {"parent name", with([](auto& r) { r.outputFilename = "../x.docx"; }),
       "destination_resolution", "invalid_output_target", "$.outputFilename"},
      {"old extension", with([](auto& r) { r.outputFilename = "x.doc"; }),
       "destination_resolution", "invalid_output_target", "$.outputFilename"},
      {"existing target", with([](auto& r) { r.outputFilename = "taken.docx"; }),
       "destination_resolution", "invalid_output_target", "$.outputFilename"},
  };
  for (const Case& c : cases) {
    auto refused = resolve(c.request);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), executive_docx_refusal(c.stage, c.code, c.path)) << c.name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.path()), fs::directory_iterator()), 1);

  auto text = resolve_executive_docx(*DeliverableEffectContext::make("t", "a", "k"),
                                     with([](auto& r) { r.pageCount = 13; }));
  EXPECT_EQ(text.error(),
            "DOCX resolution failed at request_normalization with document_request_invalid");
}

TEST_F(ExecutiveDocxResolution, GivenSectionsWinOverMarkdownAndRoundTrip) {
  ExecutiveDocxExportRequest r = request("not | valid\n| -- |");
  r.sections = std::vector<ExecutiveSection>(1);
  r.sections[0].heading = "Given";
  r.sections[0].paragraphs = {"body"};
  r.openAfterCreate = true;
  auto resolved = resolve(std::move(r));
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->first.capability_id, "deliverables.export_executive_docx");
  EXPECT_EQ(resolved->first.operation, "export_executive_docx");
  EXPECT_EQ(resolved->second.resolved_argument_digest, *resolved->first.digest());
  const ResolvedExecutiveDocx arguments = arguments_of(*resolved);
  EXPECT_EQ(arguments.sections.at(0).heading, "Given");
  EXPECT_TRUE(arguments.open_after_create);
  EXPECT_TRUE(resolved->first.value.at("evidence_contract").is_null());
  EXPECT_EQ(resolved_deliverable_json(arguments), resolved->first.value);
}

}  // namespace
}  // namespace vask::execution::compilers
