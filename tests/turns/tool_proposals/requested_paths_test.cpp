#include "turns/tool_proposals/requested_paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::turns::tool_proposals {
namespace {

TEST(ExactPathBoundaryTest, WhiteSpaceAndSeventeenPunctuationMarks) {
  for (const char* c :
       {" ", "\t", "\n", "\u00a0", "\u3000", "\u2029", "!", "\"", "'", "(", ")", ",",
        ":", ";",  "<",  "=",      ">",      "?",      "[", "]",  "`", "{", "}"}) {
    EXPECT_TRUE(is_exact_path_boundary(c)) << c;
  }
  for (const char* c : {".", "/", "\\", "-", "a", "_", "\u200b", "\u2019", "~", ""}) {
    EXPECT_FALSE(is_exact_path_boundary(c)) << c;
  }
}

TEST(PromptContainsExactPathTest, PathMustStandAsAWholeToken) {
  struct Case {
    const char* request;
    const char* path;
    bool contained;
  };
  const Case cases[] = {
      {"read /tmp/a", "/tmp/a", true},
      {"/tmp/a", "/tmp/a", true},
      {"read /tmp/a.", "/tmp/a", true},
      {"read /tmp/a. Then stop", "/tmp/a", true},
      {"read (/tmp/a) now", "/tmp/a", true},
      {"read \"/tmp/a\"", "/tmp/a", true},
      {"read `~/x.txt`", "~/x.txt", true},
      {"file:~/x.txt", "~/x.txt", true},
      {"read\u00a0/tmp/a\u3000now", "/tmp/a", true},
      {"read /tmp/ab", "/tmp/a", false},
      {"read /tmp/a-b", "/tmp/a", false},
      {"read /tmp/a.txt", "/tmp/a", false},
      {"read /x/tmp/a", "/tmp/a", false},
      {"read a/tmp/a", "tmp/a", false},
      // A later occurrence qualifies even when the first does not.
      {"/tmp/ab and /tmp/a", "/tmp/a", true},
      {"read /tmp/a", "", false},
      {"read /tmp/\x01", "/tmp/\x01", false},
      {"read /tmp/\xc2\x85x", "/tmp/\xc2\x85x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prompt_contains_exact_path(c.request, c.path), c.contained)
        << c.request << " / " << c.path;
  }
}

TEST(PromptContainsExactPathTest, PathsOver8192BytesNeverCount) {
  const std::string fits = "/" + std::string(8191, 'a');
  const std::string too_long = "/" + std::string(8999, 'a');
  EXPECT_TRUE(prompt_contains_exact_path("read " + fits, fits));
  EXPECT_FALSE(prompt_contains_exact_path("read " + too_long, too_long));
}

TEST(ExactRequestedFilenameTest, FindsTheOneDistinctName) {
  struct Case {
    const char* request;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Write the Q3 Report.docx now", "Report.docx"},
      {"save as plan.docx, then open plan.docx", "plan.docx"},
      {"a.docx and b.docx", std::nullopt},
      {"make Plan.DOCX", "Plan.DOCX"},
      {"name it (plan.docx).", "plan.docx"},
      {"name it \u201cplan.docx\u201d please", "plan.docx"},
      {"save to dir/plan.docx", std::nullopt},
      {"save to dir\\plan.docx", std::nullopt},
      {"save plan.docx!", std::nullopt},
      {"only .docx here", std::nullopt},
      {"plan.xlsx", std::nullopt},
      {"no file", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exact_requested_filename(c.request, "docx"), c.name) << c.request;
  }
}

TEST(ExactRequestedFilenameTest, NamesOf256BytesOrMoreAreSkipped) {
  const std::string fits = std::string(250, 'a') + ".xlsx";
  const std::string too_long = std::string(251, 'a') + ".xlsx";
  EXPECT_EQ(exact_requested_filename("save " + fits, "xlsx"), fits);
  EXPECT_EQ(exact_requested_filename("save " + too_long, "xlsx"), std::nullopt);
}

}  // namespace
}  // namespace vask::turns::tool_proposals
