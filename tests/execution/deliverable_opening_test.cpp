// A deliverable asked to open is handed to the desktop's opener the product uses: a fake
// `xdg-open` first on PATH accepts it or fails, and either way the file stays written and verified.
#include <gtest/gtest.h>

#include <string>

#include "execution/compilers/deliverables/deliverable_fixture.hpp"
#include "execution/office_opener.hpp"
#include "platform/fake_opener.hpp"

namespace vask::execution::compilers::testing {
namespace {

using DeliverableOpening = DeliverableFixture;

TEST_F(DeliverableOpening, TheDesktopOpenerDecidesTheOpenFlagAndFailureCode) {
  struct Case {
    std::string opener_body;
    bool opened;
  };
  const direct::DirectExecution r = registry(open_verified_office_path);
  int action = 0;
  for (const Case& c : {Case{"exit 0", true}, Case{"exit 3", false}}) {
    SCOPED_TRACE(c.opener_body);
    test_support::FakeOpener opener(c.opener_body);
    FinancialXlsxExportRequest request = workbook_request();
    request.outputFilename = "Plan " + std::to_string(++action) + ".xlsx";
    request.openAfterCreate = true;
    auto resolved = resolve_financial_xlsx(context("action-" + std::to_string(action)), request);
    ASSERT_TRUE(resolved.has_value()) << resolved.error();

    auto outcome = run(r, *resolved);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    ASSERT_EQ(outcome->receipt.status, receipts::NativeReceiptStatus::success)
        << outcome->receipt.failure_code.value_or("");
    const foundation::Json& result = *outcome->native_result;
    EXPECT_EQ(result.at("openedInOffice"), c.opened);
    EXPECT_EQ(opener.arguments(), result.at("canonicalPath").get<std::string>() + "\n");
    if (c.opened) {
      EXPECT_FALSE(result.contains("officeOpenFailureCode")) << result;
    } else {
      EXPECT_EQ(result.at("officeOpenFailureCode"), "deliverable_viewer_open_failed");
    }
  }
  EXPECT_EQ(download_count(), 2u);
}

}  // namespace
}  // namespace vask::execution::compilers::testing
