// The product's project tools port resolves the scratchpad and comparison capabilities over the
// store for the project it is handed, and reports refusals with the family's code.
#include "turns/pipeline/project_tools_port.hpp"

#include <gtest/gtest.h>

#include "data/store/conversation_fixture.hpp"
#include "data/store/projects/project_mutations.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

class ProjectToolsPortTest : public data::store::testing::ConversationStoreTest {};

TEST_F(ProjectToolsPortTest, ResolvesTheProjectsScratchpadAndReportsRefusals) {
  auto project = data::store::create_project(store(), {op("project"), "Research", "", {}});
  ASSERT_TRUE(project);
  const std::string project_id = project->value.project_id;
  StoreProjectToolsPort port(store());
  const tool_proposals::OwnerCallContext context{"turn-1", "action-1", "key-1"};
  ASSERT_TRUE(port.accepts_scratchpad_context(context));
  EXPECT_FALSE(port.accepts_scratchpad_context({" ", "action-1", "key-1"}));
  EXPECT_FALSE(port.accepts_comparison_context({"turn-1", "action\n1", "key-1"}));

  auto read = port.resolve_project_scratchpad_capability(context, "project.scratchpad.read",
                                                          project_id, Json::object());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->effect.canonical_resources[0].canonical_identifier, project_id);

  auto refused = port.resolve_project_scratchpad_capability(
      context, "project.scratchpad.append", project_id, Json{{"section", "Log"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "project_scratchpad_resolution_failed");
  EXPECT_EQ(refused.error().message, "project_scratchpad_arguments_invalid");

  auto compared = port.resolve_document_comparison_capability(
      context, "document.project.compare_contract_clauses", project_id,
      Json{{"docAId", "project_document_a"}, {"docBId", "project_document_b"}});
  ASSERT_FALSE(compared);
  EXPECT_EQ(compared.error().code, "document_comparison_resolution_failed");
  EXPECT_FALSE(compared.error().message.empty());
}

}  // namespace
}  // namespace vask::turns::pipeline
