#include "desktop/permission_sets.hpp"

#include <gtest/gtest.h>

namespace vask::desktop {
namespace {

TEST(PermissionSets, WindowMayCallTheCommandsOfEverySetItWasGranted) {
  PermissionSets permissions;
  ASSERT_TRUE(
      permissions.define("allow-established-application-commands", {"list_chats", "delete_chat"}));
  ASSERT_TRUE(permissions.define("allow-create-scheduled-workflow", {"create_scheduled_workflow"}));
  ASSERT_TRUE(permissions.define("allow-quick-launcher-commands", {"submit_quick_prompt"}));
  ASSERT_TRUE(permissions.grant("main", "allow-established-application-commands"));
  ASSERT_TRUE(permissions.grant("main", "allow-create-scheduled-workflow"));
  ASSERT_TRUE(permissions.grant("launcher", "allow-quick-launcher-commands"));

  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "delete_chat", true},          {"main", "create_scheduled_workflow", true},
      {"main", "submit_quick_prompt", false}, {"launcher", "submit_quick_prompt", true},
      {"launcher", "list_chats", false},      {"settings", "list_chats", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permissions.allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
}

TEST(PermissionSets, SetsAreDefinedOnceAndOnlyDefinedSetsAreGranted) {
  PermissionSets permissions;
  ASSERT_TRUE(permissions.define("allow-a", {"a"}));

  const foundation::Status redefined = permissions.define("allow-a", {"a", "b"});
  ASSERT_FALSE(redefined.has_value());
  EXPECT_EQ(redefined.error().code, "permission_set_exists");

  const foundation::Status unknown = permissions.grant("main", "allow-b");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "permission_set_unknown");
  EXPECT_FALSE(permissions.allows("main", "b"));
}

}  // namespace
}  // namespace vask::desktop
