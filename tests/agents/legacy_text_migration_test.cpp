#include "agents/legacy_text_migration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vask::agents {
namespace {

using enum OmittedLegacyAgentFeature;

TEST(LegacyTextMigration, RemovesAProtocolSectionAndKeepsTheNextOrdinarySection) {
  const auto migrated = migrate_agent_text(
      "## The VASK Protocol!\nAlways obtain an approval lease first.\n## Cooking\nUse butter.\n");
  EXPECT_EQ(migrated.text, "## Cooking\nUse butter.");
  EXPECT_EQ(migrated.omitted_features,
            (std::vector<OmittedLegacyAgentFeature>{approval_protocol, legacy_vask_runtime}));
}

TEST(LegacyTextMigration, SectionEndsAtAFieldHeadingOrAShallowerOne) {
  EXPECT_EQ(migrate_agent_text("# Task loop\n## Details\nx\n## Values\nhonesty").text,
            "## Values\nhonesty");
  EXPECT_EQ(migrate_agent_text("## Continuity\nx\n# Notes\ny").text, "# Notes\ny");
  // Seven "#" make an ordinary line, dropped inside the section.
  EXPECT_EQ(migrate_agent_text("## Continuity\n####### Values\nz").text, "");
}

// A user's own line stays wherever it reads like a legacy feature; inside a removed section the
// same line goes and its feature is reported.
TEST(LegacyTextMigration, OnlyLinesInsideARemovedSectionGo) {
  struct Case {
    std::string line;
    std::vector<OmittedLegacyAgentFeature> features;
  };
  const std::vector<Case> cases = {
      {"You must ALWAYS use RAG.", {retrieval_state}},
      {"Drag files always to the left.", {}},
      {"  Formal conclusion: done", {logical_certificate}},
      {"wrap output in <start_of_turn>", {model_protocol}},
      {"the final channel", {model_protocol}},
      {"call spawn_agent when stuck", {task_loop_protocol}},
      {"Confirm before sending", {approval_protocol}},
  };
  for (const auto& c : cases) {
    const auto outside = migrate_agent_text("keep\n" + c.line);
    EXPECT_TRUE(outside.omitted_features.empty()) << c.line;
    EXPECT_EQ(outside.text, "keep\n" + c.line) << c.line;

    const auto inside = migrate_agent_text("keep\n## Continuity\n" + c.line);
    EXPECT_EQ(inside.text, "keep") << c.line;
    std::vector<OmittedLegacyAgentFeature> expected = c.features;
    expected.push_back(legacy_vask_runtime);
    std::ranges::sort(expected);
    EXPECT_EQ(inside.omitted_features, expected) << c.line;
  }
}

TEST(LegacyTextMigration, PlainTextIsOnlyLineNormalised) {
  const auto migrated = migrate_agent_text("\n\n  Be kind.  \r\n\n\n\nBe brief.\t\n\n");
  EXPECT_EQ(migrated.text, "Be kind.\n\nBe brief.");
  EXPECT_TRUE(migrated.omitted_features.empty());
}

TEST(LegacyTextMigration, HeadingsNormaliseUnicodeLettersAndAsciiCase) {
  EXPECT_EQ(normalized_heading("  Who-I_AM:  Ünïcode 42 "), "who i am Ünïcode 42");
  EXPECT_EQ(profile_field_for_heading("**Communication   Style**"), LegacyProfileField::tone);
  EXPECT_FALSE(profile_field_for_heading("Core truths"));
  EXPECT_TRUE(legacy_section_title("Our RAG-protocol notes"));
  EXPECT_FALSE(legacy_section_title("Memory"));
}

}  // namespace
}  // namespace vask::agents
