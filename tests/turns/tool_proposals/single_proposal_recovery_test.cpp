#include "turns/tool_proposals/single_proposal_recovery.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/mail_draft_fixtures.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr const char* kOutageRequest = "Draft an email to the team about Friday's outage";

const DeliverableArgumentModels& recovery_models() { return deliverable_argument_models(); }

// The recovered draft's arguments as compact JSON, or the error code.
std::string recovered_draft(std::string_view output, std::string_view request = kOutageRequest) {
  const foundation::ManualClock clock(1765929600000);
  const auto envelope = recover_single_mail_draft_proposal_from_model_output(
      output, testing::turn_context({"apple.mail.draft"}, std::string(request)),
      testing::mail_draft_manifest(), clock, recovery_models());
  if (!envelope) return std::string(envelope.error().diagnostic_code());
  EXPECT_EQ(envelope->proposals.size(), 1u);
  EXPECT_EQ(envelope->proposals.front().capability_id, "apple.mail.draft");
  return foundation::write_compact_json(envelope->proposals.front().arguments);
}

TEST(SingleProposalRecoveryTest, MailDraftsFromJsonAndPlainText) {
  struct Case {
    std::string output;
    std::string request;
    std::string expected;
  };
  const std::string empty_to =
      R"j({"to":[],"subject":"Outage","body":"Hi all, the service was down on Friday."})j";
  const Case cases[] = {
      {empty_to, kOutageRequest, empty_to},
      {"{\n  \"to\": [],\n  \"subject\": \"Outage\",\n  \"body\": \"Hi all, the service was "
       "down on Friday.\"\n}",
       kOutageRequest, empty_to},
      {"Here you go:\n```json\n" + empty_to + "\n```", kOutageRequest, empty_to},
      // JSON the draft reader refuses is never read as headers and lines.
      {R"j({"to":7,"subject":"Outage","body":"Thank you for your patience."})j", kOutageRequest,
       "invalid_arguments"},
      {"```JSON\nSubject: Outage\nThank you\n```", kOutageRequest, "invalid_output"},
      {"Subject: Update\n\nHi Sam,\nThe service is back.", "Email Sam about the outage",
       R"j({"to":["Sam"],"subject":"Update","body":"Hi Sam,\nThe service is back."})j"},
      {"Subject: Update\n\nHi Sam,\nThe service is back.", kOutageRequest,
       R"j({"to":[],"subject":"Update","body":"Hi Sam,\nThe service is back."})j"},
      {"Subject: Update\n\nThank you for your patience.", kOutageRequest,
       R"j({"to":[],"subject":"Update","body":"Thank you for your patience."})j"},
      {"Betreff: Ausfall\n\nHallo Anna,\n\nDer Dienst läuft wieder.", "Schreib Anna eine Mail",
       R"j({"to":["Anna"],"subject":"Ausfall","body":"Hallo Anna,\n\nDer Dienst läuft wieder."})j"},
      {"To: ops@example.org\nSubject: Update\nBody: Back online.\nThanks.", kOutageRequest,
       R"j({"to":["ops@example.org"],"subject":"Update","body":"Back online.\nThanks."})j"},
      {"To: 42\nSubject: Update\n\nBack online.", kOutageRequest, "invalid_output"},
      {"Subject:\nno colon here\nnor here", kOutageRequest, "invalid_output"},
      {"Subject: " + std::string(999, 's') + "\n\nBody", kOutageRequest, "invalid_output"},
      {"Subject: S\n\n" + std::string(20000, 'b'), kOutageRequest,
       R"j({"to":[],"subject":"S","body":")j" + std::string(20000, 'b') + "\"}"},
      {"Subject: S\n\n" + std::string(20001, 'b'), kOutageRequest, "invalid_output"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovered_draft(c.output, c.request), c.expected) << c.output.substr(0, 80);
  }
}

TEST(SingleProposalRecoveryTest, ThePipelineNormalisesMailDraftArguments) {
  const foundation::ManualClock clock(1765929600000);
  const auto envelope = parse_tool_proposals_with_trusted_local_mcp_catalog(
      R"j({"proposals":[{"capabilityId":"apple.mail.draft","arguments":{"draft":)j"
      R"j({"recipients":"a@x.org; b@x.org","title":"S","text":"B"}}}]})j",
      testing::turn_context({"apple.mail.draft"}, kOutageRequest), testing::mail_draft_manifest(),
      std::nullopt, clock, deliverable_argument_models());
  ASSERT_TRUE(envelope.has_value()) << envelope.error().debug_rendering();
  EXPECT_EQ(foundation::write_compact_json(envelope->proposals.front().arguments),
            R"j({"to":["a@x.org","b@x.org"],"subject":"S","body":"B"})j");
}

TEST(SingleProposalRecoveryTest, OnlyAMailDraftTurnIsRecovered) {
  const foundation::ManualClock clock(1765929600000);
  const auto other = recover_single_mail_draft_proposal_from_model_output(
      "Subject: S\n\nBody", testing::turn_context({"files.read"}), testing::mail_draft_manifest(),
      clock, recovery_models());
  EXPECT_EQ(other.error(), ToolProposalError::invalid_output());
  const auto unregistered = recover_single_mail_draft_proposal_from_model_output(
      "Subject: S\n\nBody", testing::turn_context({"apple.mail.draft"}),
      testing::manifest_of({"files.read"}), clock, recovery_models());
  EXPECT_EQ(unregistered.error().diagnostic_code(), "capability_unavailable");
}

std::string recovered_workbook(std::string_view output, std::vector<std::string> accepted = {
                                                            "deliverables.export_financial_xlsx"}) {
  const foundation::ManualClock clock(1765929600000);
  const auto envelope = recover_single_xlsx_proposal_from_model_output(
      output, testing::turn_context(accepted, "Budget as Home.xlsx"),
      testing::manifest_of({"deliverables.export_financial_xlsx"}), clock, recovery_models());
  if (!envelope) return std::string(envelope.error().diagnostic_code());
  EXPECT_EQ(envelope->proposals.size(), 1u);
  return foundation::write_compact_json(envelope->proposals.front().arguments);
}

TEST(SingleProposalRecoveryTest, WorkbooksFromLooseAnswers) {
  const std::string expected =
      R"j({"sheetName":"Summary","headers":["Item",{"label":"Cost","format":"number"}],)j"
      R"j("rows":[["Rent",1200]],"rowIds":["rent"],"formulas":[],"note":null,)j"
      R"j("outputFilename":"Home.xlsx","openAfterCreate":false,"additionalSheets":[]})j";
  EXPECT_EQ(recovered_workbook(R"j(Sure, "headers": ["Item","Cost"], "rows": [["Rent",1200],])j"),
            expected);
  EXPECT_EQ(recovered_workbook(R"j({"headers":["Item","Cost"],"rows":[["Rent",1200]]})j"),
            expected);
  EXPECT_EQ(recovered_workbook("I cannot make that workbook."), "invalid_arguments");
  EXPECT_EQ(recovered_workbook(R"j({"headers":["Item"],"rows":[["a"]]})j", {"files.read"}),
            "invalid_output");
}

}  // namespace
}  // namespace vask::turns::tool_proposals

namespace vask::turns::tool_proposals {
namespace {

// The recovered Word proposal's arguments as compact JSON, or the error code.
std::string recovered_document(std::string_view output, std::vector<std::string> accepted = {
                                                             "deliverables.export_executive_docx"}) {
  const foundation::ManualClock clock(1765929600000);
  const auto attempt = recover_single_docx_proposal_attempt_from_model_output(
      output, testing::turn_context(accepted, "Write a board memo"),
      testing::manifest_of({"deliverables.export_executive_docx"}), clock, recovery_models());
  if (!attempt.outcome) return std::string(attempt.outcome.error().diagnostic_code());
  EXPECT_EQ(attempt.outcome->proposals.size(), 1u);
  EXPECT_EQ(attempt.outcome->proposals.front().capability_id, "deliverables.export_executive_docx");
  return foundation::write_compact_json(attempt.outcome->proposals.front().arguments);
}

TEST(SingleProposalRecoveryTest, WordDocumentsFromLooseAnswers) {
  const std::string prose =
      "# Board Memo\n\nRevenue grew steadily through the quarter while costs stayed flat.";
  EXPECT_NE(recovered_document(prose).find("\"contentMarkdown\""), std::string::npos);
  // Bare arguments in a fence become the Word export's proposal.
  const std::string json =
      "Here it is:\n```json\n"
      R"j({"title":"Memo","contentMarkdown":"# Memo\n\nBody text of the memo."})j"
      "\n```";
  EXPECT_NE(recovered_document(json).find("\"title\":\"Memo\""), std::string::npos)
      << recovered_document(json);
  // A wrapper naming another capability is refused by the normaliser.
  EXPECT_EQ(recovered_document(
                R"j({"capabilityId":"files.write","arguments":{"contentMarkdown":"Body text."}})j"),
            "capability_not_accepted");
  EXPECT_EQ(recovered_document("ok"), "invalid_output");
  EXPECT_EQ(recovered_document(prose, {"files.read"}), "invalid_output");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
