#include "turns/tool_proposals/workbook_content_contract.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"

namespace vask::turns::tool_proposals {
namespace {

using testing::manifest_of;
using testing::turn_context;

constexpr const char* kWorkbookId = "deliverables.export_financial_xlsx";

TEST(WorkbookContentContractTest, FixtureTurnGivesTheExpectedBytes) {
  routing::TurnExecutionContext context =
      turn_context({kWorkbookId}, " Plan my kitchen budget as Kitchen.xlsx ");
  context.required_context.push_back(
      routing::ContextSegment{"trusted-facts:v1", R"j({"facts":[{"factId":"fact-1"}]})j", ""});
  const auto contract = xlsx_workbook_content_contract(context, manifest_of({kWorkbookId}));
  ASSERT_TRUE(contract.has_value());
  const std::string text = foundation::write_compact_json(*contract);
  // SHA-256 (sha256sum) of the compact contract written out by hand from the contract's and the
  // compact schema's tables, for this turn: 7,808 bytes.
  EXPECT_EQ(text.size(), 7808u);
  EXPECT_EQ(foundation::sha256_hex(text),
            "f2582b647ca90683d509673e6c49fc5ab2580762050483cd577d1f93448167aa");
  const auto again = xlsx_workbook_content_contract(context, manifest_of({kWorkbookId}));
  EXPECT_EQ(foundation::write_compact_json(*again), text);
}

TEST(WorkbookContentContractTest, AbsentFactsAndNamesAreNull) {
  const auto contract = xlsx_workbook_content_contract(
      turn_context({kWorkbookId}, "Compare a.xlsx with b.xlsx"), manifest_of({kWorkbookId}));
  ASSERT_TRUE(contract.has_value());
  EXPECT_TRUE((*contract)["trustedFacts"].is_null());
  EXPECT_TRUE((*contract)["explicitOutputFilename"].is_null());
  EXPECT_FALSE((*contract)["exampleOutput"].contains("additionalSheets"));
}

TEST(WorkbookContentContractTest, OtherPlansAreRefusedInOrder) {
  struct Case {
    std::vector<std::string> accepted;
    std::vector<std::string> registered;
    const char* code;
  };
  const Case cases[] = {
      {{kWorkbookId, "files.read"}, {kWorkbookId, "files.read"}, "capability_not_accepted"},
      {{}, {kWorkbookId}, "capability_not_accepted"},
      {{"files.read"}, {}, "capability_not_accepted"},
      {{kWorkbookId}, {"files.read"}, "capability_unavailable"},
  };
  for (const Case& c : cases) {
    const auto contract =
        xlsx_workbook_content_contract(turn_context(c.accepted), manifest_of(c.registered));
    ASSERT_FALSE(contract.has_value());
    EXPECT_EQ(contract.error().diagnostic_code(), c.code);
    EXPECT_EQ(contract.error().capability_id, kWorkbookId);
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
