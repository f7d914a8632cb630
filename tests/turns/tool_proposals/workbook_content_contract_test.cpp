#include "turns/tool_proposals/workbook_content_contract.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"
#include "turns/tool_proposals/tool_example_arguments.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"
#include "turns/tool_proposals/workbook_arguments.hpp"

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

TEST(WorkbookContentContractTest, TheExamplesNormaliseAndRead) {
  const auto contract =
      xlsx_workbook_content_contract(turn_context({kWorkbookId}), manifest_of({kWorkbookId}));
  ASSERT_TRUE(contract.has_value());
  const auto tool_example = tool_example_arguments(kWorkbookId);
  ASSERT_TRUE(tool_example.has_value());
  for (const foundation::Json& example :
       {(*contract)["exampleOutput"], (*contract)["derivedBudgetExample"], *tool_example}) {
    const auto workbook = normalize_xlsx_model_arguments(example, "Make the workbook");
    ASSERT_TRUE(workbook.has_value()) << foundation::write_compact_json(example);
    EXPECT_TRUE(
        from_arguments<execution::compilers::FinancialXlsxExportRequest>(*workbook).has_value());
  }
  const auto budget =
      normalize_xlsx_model_arguments((*contract)["derivedBudgetExample"], "Make the workbook");
  EXPECT_EQ(foundation::write_compact_json((*budget)["formulas"]),
            R"j([{"rowId":"subtotal","label":"Subtotal","calculation":{"type":"aggregate",)j"
            R"j("function":"sum","column":"Cost","sourceRowIds":["custom_cabinets",)j"
            R"j("quartz_countertops","professional_appliances","tile_and_plumbing_labor"]}},)j"
            R"j({"rowId":"contingency","label":"Contingency Reserve (10%)","calculation":)j"
            R"j({"type":"percentage_of","column":"Cost","baseRowId":"subtotal","percentage":10}},)j"
            R"j({"rowId":"grand_total","label":"Grand Total","calculation":{"type":"total_of",)j"
            R"j("column":"Cost","rowIds":["subtotal","contingency"]}}])j");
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
