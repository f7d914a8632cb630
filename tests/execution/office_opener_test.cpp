// Opening verified office deliverables through a fake desktop opener.
#include "execution/office_opener.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_opener.hpp"

namespace vask::execution {
namespace {

using test_support::FakeOpener;

TEST(OfficeOpenerTest, OnlyLowerCaseDocxAndXlsxAreHandedToTheOpener) {
  struct Case {
    std::string kind;
    bool accepted;
  };
  for (const Case& c : {Case{"docx", true}, Case{"xlsx", true}, Case{"DOCX", false},
                        Case{"pdf", false}, Case{"", false}, Case{"docx ", false}}) {
    FakeOpener opener("exit 0");
    auto opened = open_verified_office_path(c.kind, "/tmp/deliverable");

    EXPECT_EQ(opened.has_value(), c.accepted) << c.kind;
    if (c.accepted) {
      EXPECT_EQ(opener.arguments(), "/tmp/deliverable\n") << c.kind;
    } else {
      EXPECT_EQ(opened.error(), "the selected artifact is not a DOCX or XLSX deliverable");
      EXPECT_EQ(opener.arguments(), "") << "no program is started for " << c.kind;
    }
  }
}

TEST(OfficeOpenerTest, AViewerThatFailsIsReported) {
  FakeOpener opener("exit 1");
  auto opened = open_verified_office_path("xlsx", "/tmp/figures.xlsx");

  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "the default viewer could not open the deliverable");
}

TEST(OfficeOpenerTest, AnOpenerStillRunningAfterFifteenSecondsIsKilled) {
  FakeOpener opener("sleep 60");
  const auto start = std::chrono::steady_clock::now();
  auto opened = open_verified_office_path("docx", "/tmp/brief.docx");
  const auto elapsed = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(),
            "the default viewer did not accept the open request before its deadline");
  EXPECT_GE(elapsed, std::chrono::seconds(15));
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

}  // namespace
}  // namespace vask::execution
