#include "data/store/projects/project_scratchpad_store.hpp"

#include <gtest/gtest.h>

#include "data/store/projects/project_fixture.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/projects/project_scratchpad_markdown.hpp"

namespace vask::data::store {
namespace {

using store_test::ProjectStoreTest;

TEST(ProjectScratchpadMarkdown, AppendAndReplaceWorkOnWholeLevelTwoHeadingLines) {
  struct Case {
    const char* label;
    std::string markdown;
    bool append;
    std::string section;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"append to empty", "", true, "Notes", "first", "## Notes\n\nfirst"},
      {"append to section", "## Notes\n\nfirst", true, "Notes", "second",
       "## Notes\n\nfirst\n\nsecond"},
      {"new section at end", "## Notes\n\nfirst\n", true, "Tasks", "do",
       "## Notes\n\nfirst\n\n## Tasks\n\ndo"},
      {"replace keeps later sections", "## Notes\n\nold\n### Deep\nmore\n## Later\nkeep", false,
       "Notes", "new", "## Notes\n\nnew\n\n## Later\nkeep"},
      {"trailing space is not the heading", "## Notes \nx", true, "Notes", "y",
       "## Notes \nx\n\n## Notes\n\ny"},
      {"two spaces is not the heading", "##  Notes\nx", true, "Notes", "y",
       "##  Notes\nx\n\n## Notes\n\ny"},
      {"empty body leaves the heading", "## Notes\n\nold", false, "Notes", "", "## Notes"},
  };
  for (const Case& c : cases) {
    auto result = c.append ? projects::append_markdown_section(c.markdown, c.section, c.text)
                           : projects::replace_markdown_section(c.markdown, c.section, c.text);
    ASSERT_TRUE(result) << c.label;
    EXPECT_EQ(*result, c.expected) << c.label;
  }
}

TEST(ProjectScratchpadMarkdown, SectionsAndContentAreChecked) {
  for (const std::string& bad : {std::string("# Title"), std::string("a\nb"), std::string("a\tb"),
                                 std::string(121, 'x'), std::string("   ")}) {
    auto section = projects::validate_scratchpad_section(bad);
    ASSERT_FALSE(section) << bad;
    EXPECT_EQ(section.error().diagnostic, "scratchpad section is invalid");
  }
  EXPECT_EQ(*projects::validate_scratchpad_section("  Notes "), "Notes");
  EXPECT_EQ(*projects::normalize_scratchpad_content("a\r\nb\rc  "), "a\nb\nc");
  auto oversized = projects::normalize_scratchpad_content("x" + std::string(262'144, ' '));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().field_name, "content");
}

TEST_F(ProjectStoreTest, ScratchpadWritesRaiseTheRevisionAndReplay) {
  ProjectRecord project = create("op-create");
  const std::string& id = project.project_id;
  auto empty = append_project_scratchpad(
      store(), AppendProjectScratchpadRequest{"op-empty", id, "Notes", "  "});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().diagnostic, "scratchpad append content cannot be empty");

  auto first =
      append_project_scratchpad(store(), AppendProjectScratchpadRequest{"op-1", id, "Notes", "first"});
  ASSERT_TRUE(first) << first.error().text();
  auto second = append_project_scratchpad(
      store(), AppendProjectScratchpadRequest{"op-2", id, "Notes", "second"});
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->value.markdown, "## Notes\n\nfirst\n\nsecond");
  EXPECT_EQ(second->value.revision, 2u);

  auto replay = append_project_scratchpad(
      store(), AppendProjectScratchpadRequest{"op-2", id, "Notes", "second"});
  ASSERT_TRUE(replay);
  EXPECT_TRUE(replay->receipt.replayed);
  EXPECT_EQ(replay->value.revision, 2u);
  auto conflict = append_project_scratchpad(
      store(), AppendProjectScratchpadRequest{"op-2", id, "Notes", "other"});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "data_operation_conflict");

  auto cleared = update_project_scratchpad(
      store(), UpdateProjectScratchpadRequest{"op-3", id, std::nullopt, ""});
  ASSERT_TRUE(cleared) << cleared.error().text();
  EXPECT_EQ(cleared->value.markdown, "");
  EXPECT_EQ(cleared->value.revision, 3u);
  EXPECT_GE(get_project(store(), id)->updated_at_ms, project.updated_at_ms);

  auto unknown = get_project_scratchpad(store(), "project_missing");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "data_not_found");
  EXPECT_EQ(unknown.error().entity_kind, "project_scratchpad");
}

}  // namespace
}  // namespace vask::data::store
