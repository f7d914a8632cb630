// The composer's explicit tags, listed through the command driver for no chat and for a chat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explicit_tags/explicit_tags.hpp"
#include "lib/turn_session_driver.hpp"

namespace vask::lib::turn_session {
namespace {

TEST(ExplicitTagsCommand, ListsTheRegistryForNoChatAndForAChat) {
  ProgramSandbox sandbox;
  const DriverRun run = drive(
      sandbox, {call("list_explicit_tags"),
                call("create_chat_session", {{"request", {{"operationId", "operation-chat"}}}})});
  ASSERT_EQ(run.answers.size(), 2u);
  const Json registry = ok(run.answers[0]);
  EXPECT_EQ(registry.value("schemaVersion", 0), 1);
  EXPECT_EQ(registry.value("registryDigest", ""), explicit_tags::explicit_tag_registry_digest());
  ASSERT_TRUE(registry.contains("tags")) << run.answers[0];
  EXPECT_EQ(registry["tags"].size(), 16u);
  EXPECT_EQ(registry["modTags"], Json::array());
  const std::string chat = ok(run.answers[1]).at("value").value("id", "");
  ASSERT_FALSE(chat.empty()) << run.answers[1];

  const DriverRun for_chat = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
  ASSERT_EQ(for_chat.answers.size(), 1u);
  EXPECT_EQ(ok(for_chat.answers[0])["tags"].size(), 16u) << for_chat.answers[0];
}

}  // namespace
}  // namespace vask::lib::turn_session
