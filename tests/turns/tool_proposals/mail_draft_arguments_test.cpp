#include "turns/tool_proposals/mail_draft_arguments.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/mail_draft_fixtures.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

std::string normalized_draft(std::string_view input) {
  const auto draft = normalize_mail_draft_model_arguments(*foundation::read_json(input));
  if (!draft) {
    std::string code(draft.error().diagnostic_code());
    if (!draft.error().capability_id.empty()) code += ":" + draft.error().capability_id;
    return code;
  }
  const std::string once = foundation::write_compact_json(*draft);
  const auto again = normalize_mail_draft_model_arguments(*draft);
  EXPECT_TRUE(again.has_value());
  if (again) {
    EXPECT_EQ(foundation::write_compact_json(*again), once);
  }
  return once;
}

TEST(MailDraftArgumentsTest, DraftsInTheShapesModelsWrite) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {R"j({"to":"a@x.org; b@x.org","subject":"S","body":"B"})j",
       R"j({"to":["a@x.org","b@x.org"],"subject":"S","body":"B"})j"},
      {R"j({"to":"a@x.org, b@x.org"})j", R"j({"to":["a@x.org, b@x.org"]})j"},
      {R"j({"recipient":{"email":" a@x.org "}})j", R"j({"to":["a@x.org"]})j"},
      {R"j({"to":{"a@x.org":true,"b@x.org":false,"c":"Cy"}})j", R"j({"to":["a@x.org","Cy"]})j"},
      {R"j({"to":[{"name":"Sam"},5,"  ",{"displayName":7}]})j", R"j({"to":["Sam","7"]})j"},
      // A draft may have no recipient yet.
      {R"j({"to":[],"cc":null,"bcc":"  ","subject":"S","body":"B"})j",
       R"j({"to":[],"cc":[],"bcc":[],"subject":"S","body":"B"})j"},
      {R"j({"to":[5]})j", "invalid_arguments"},
      {R"j({"to":7})j", "invalid_arguments"},
      {R"j({"contract":"c","instructions":[],"exampleOutput":{"to":["x"],"subject":"S"}})j",
       R"j({"to":["x"],"subject":"S"})j"},
      {R"j({"draft":{"subject":"S","body":"B"}})j", R"j({"subject":"S","body":"B"})j"},
      {R"j({"draft":{"subject":"S"},"extra":1})j", R"j({"draft":{"subject":"S"},"extra":1})j"},
      {R"j({"subject":"S","title":"S","body":"B"})j", R"j({"subject":"S","body":"B"})j"},
      {R"j({"subject":"S","title":"T","x":1,"body":"B"})j",
       R"j({"subject":"S","body":"B","title":"T","x":1})j"},
      {R"j({"subject":"Line one\nLine two","body":"B"})j", "invalid_arguments"},
      {R"j({"capabilityId":"files.read","arguments":{"subject":"S"}})j",
       "capability_not_accepted:files.read"},
      {R"j({"capabilityId":"apple.mail.compose","arguments":{"subject":"S"}})j",
       R"j({"subject":"S"})j"},
      {R"j("text")j", "invalid_arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_draft(c.input), c.expected) << c.input;
  EXPECT_EQ(normalized_draft(foundation::write_compact_json(
                Json{{"subject", std::string(999, 's')}, {"body", "B"}})),
            "invalid_arguments");
}

TEST(MailDraftArgumentsTest, FixtureTurnGivesTheExpectedContractBytes) {
  auto context = testing::turn_context({"apple.mail.draft"},
                                       "Draft an email to the team about Friday's outage");
  context.required_context.push_back(
      routing::ContextSegment{"trusted-facts:v1", R"j({"facts":[{"factId":"fact-1"}]})j", ""});
  const auto contract = mail_draft_content_contract(context, testing::mail_draft_manifest());
  ASSERT_TRUE(contract.has_value());
  const std::string text = foundation::write_compact_json(*contract);
  // SHA-256 (sha256sum) of the compact contract written out by hand from the contract's table
  // for this turn and the fixture's declared schema: 1,572 bytes.
  EXPECT_EQ(text.size(), 1572u);
  EXPECT_EQ(foundation::sha256_hex(text),
            "b32da9320096723726a8b391c710e079e19f687ddff6a41a3038ed6accd2b4e3");
}

TEST(MailDraftArgumentsTest, ContractForAMailDraftTurn) {
  auto context = testing::turn_context({"apple.mail.draft"}, " Email Sam ");
  const auto contract = mail_draft_content_contract(context, testing::mail_draft_manifest());
  ASSERT_TRUE(contract.has_value());
  EXPECT_EQ((*contract)["contract"], "vask.apple_mail_draft_content.v1");
  EXPECT_EQ((*contract)["originalUserRequest"], " Email Sam ");
  EXPECT_TRUE((*contract)["trustedFacts"].is_null());
  EXPECT_EQ((*contract)["outputSchema"]["required"], Json::array({"subject", "body", "to"}));
  EXPECT_EQ((*contract)["instructions"].size(), 6u);

  const auto other = mail_draft_content_contract(testing::turn_context({"files.read"}),
                                                 testing::mail_draft_manifest());
  EXPECT_EQ(other.error().diagnostic_code(), "capability_not_accepted");
  const auto missing = mail_draft_content_contract(context, testing::manifest_of({"files.read"}));
  EXPECT_EQ(missing.error().diagnostic_code(), "capability_unavailable");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
