#include "data/store/mods/store_mod_catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/conversation_fixture.hpp"

namespace vask::data::store {
namespace {

class StoreModCatalogTest : public testing::ConversationStoreTest {
 protected:
  static void add_agent(const std::string& id, bool archived) {
    exec("INSERT INTO agents (agent_id, name, instructions, archived_at_ms, created_at_ms, "
         "updated_at_ms) VALUES ('" + id + "', 'Ada', 'Help', " + (archived ? "5" : "NULL") +
         ", 1, 1)");
  }
  static void bind(const std::string& session_id, const std::string& agent_id) {
    exec("INSERT OR REPLACE INTO chat_session_agents (session_id, agent_id, updated_at_ms) "
         "VALUES ('" + session_id + "', '" + agent_id + "', 1)");
  }
  static void install(const std::string& mod_id, bool enabled) {
    exec("INSERT INTO installed_mods (mod_id, name, version, enabled, integrity_state, "
         "package_digest, installed_at_ms, updated_at_ms) VALUES ('" + mod_id + "', 'M', '1', " +
         (enabled ? "1" : "0") + ", 'verified', '" + std::string(64, 'a') + "', 1, 1)");
  }
};

TEST_F(StoreModCatalogTest, AgentModAccessFollowsTheActiveAgentsPolicy) {
  const StoreModCatalog catalog(store());
  const auto chat = new_chat();
  EXPECT_EQ(catalog.agent_mod_access_for_session(chat.id), (AgentModAccess{true, {}}));

  add_agent("agent_bound", false);
  bind(chat.id, "agent_bound");
  EXPECT_EQ(catalog.agent_mod_access_for_session(chat.id), (AgentModAccess{true, {}}));

  install("mod.b", false);
  install("mod.a", false);
  exec("INSERT INTO agent_mod_policies VALUES ('agent_bound', 0, 1)");
  exec("INSERT INTO agent_mod_bindings VALUES ('agent_bound', 'mod.b', 1), "
       "('agent_bound', 'mod.a', 1)");
  EXPECT_EQ(catalog.agent_mod_access_for_session(chat.id),
            (AgentModAccess{false, {"mod.a", "mod.b"}}));

  const auto archived_chat = new_chat();
  add_agent("agent_archived", true);
  bind(archived_chat.id, "agent_archived");
  EXPECT_EQ(catalog.agent_mod_access_for_session(archived_chat.id), (AgentModAccess{true, {}}));
  exec("DELETE FROM installed_mods");
}

TEST_F(StoreModCatalogTest, PackageReadsAreEmptyWithoutModsAndUnavailableWithThem) {
  const StoreModCatalog catalog(store());
  EXPECT_EQ(catalog.list_installed_mods().value().size(), 0u);
  EXPECT_EQ(catalog.verified_enabled_mods().value().size(), 0u);
  EXPECT_EQ(catalog.mod_tag_registry(std::nullopt).value().size(), 0u);
  EXPECT_EQ(catalog.project_bound_mod_ids("project_1").value().size(), 0u);

  install("mod.disabled", false);
  EXPECT_EQ(catalog.list_installed_mods().error().code, "mod_catalog_unavailable");
  EXPECT_EQ(catalog.verified_enabled_mods().value().size(), 0u);
  install("mod.enabled", true);
  EXPECT_EQ(catalog.verified_enabled_mods().error().code, "mod_catalog_unavailable");
  EXPECT_EQ(catalog.mod_tag_registry("project_1").error().code, "mod_catalog_unavailable");
  EXPECT_EQ(catalog.verified_mod_runtime_metadata("mod.enabled").error().code,
            "mod_catalog_unavailable");
  exec("DELETE FROM installed_mods");
}

TEST_F(StoreModCatalogTest, ChatProjectComesFromTheSession) {
  const StoreModCatalog catalog(store());
  EXPECT_EQ(catalog.chat_session_project_id(new_chat().id).value(), std::nullopt);
  EXPECT_FALSE(catalog.chat_session_project_id("chat_missing").has_value());
}

}  // namespace
}  // namespace vask::data::store
