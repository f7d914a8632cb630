#include "data/store/sql/general_assistant.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

constexpr std::int64_t kRepairMs = 1'900'000'000'000;

// Each row of `select` as the text of its first column.
std::vector<std::string> texts(Connection& connection, const char* select) {
  auto statement = connection.prepare(select);
  if (!statement) return {"prepare failed: " + statement.error().message};
  auto rows = read_rows(*statement, [](const Statement& row) { return row.column_text(0); });
  return rows ? *rows : std::vector<std::string>{"read failed: " + rows.error().message};
}

// Everything the repair may touch, one line per row.
std::vector<std::string> agent_tables(Connection& connection) {
  std::vector<std::string> lines;
  for (const char* select :
       {"SELECT agent_id||'|'||name||'|'||ifnull(archived_at_ms,'-')||'|'||updated_at_ms "
        "FROM agents ORDER BY agent_id",
        "SELECT agent_id||'|'||template_id||'|'||traits_json||'|'||updated_at_ms "
        "FROM agent_profiles ORDER BY agent_id",
        "SELECT session_id||'|'||agent_id||'|'||updated_at_ms FROM chat_session_agents "
        "ORDER BY session_id",
        "SELECT agent_id||'|'||use_all_enabled||'|'||updated_at_ms FROM agent_mod_policies "
        "ORDER BY agent_id",
        "SELECT agent_id||'|'||mod_id FROM agent_mod_bindings ORDER BY agent_id,mod_id"}) {
    for (std::string& line : texts(connection, select)) lines.push_back(std::move(line));
    lines.push_back("--");
  }
  return lines;
}

class GeneralAssistant : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
    auto connection = open_store_connection(*store_);
    ASSERT_TRUE(connection);
    connection_.emplace(std::move(*connection));
  }

  Connection& connection() { return *connection_; }

  StoreRoot root_;
  std::optional<DataStore> store_;
  std::optional<Connection> connection_;
};

TEST_F(GeneralAssistant, TheOpeningCreatesItWithItsProfile) {
  const auto created = texts(
      connection(),
      "SELECT name||'|'||description||'|'||favorited||'|'||ifnull(provider_id,'local')||'|'||"
      "(created_at_ms>0 AND created_at_ms=updated_at_ms) FROM agents");
  EXPECT_EQ(created, std::vector<std::string>{"Nimbo|Everyday help|1|local|1"});
  EXPECT_EQ(texts(connection(),
                  "SELECT template_id||'|'||identity_text||'|'||communication_style||'|'||"
                  "traits_json||'|'||values_text||'|'||boundaries_text FROM agent_profiles"),
            std::vector<std::string>{"everyday|A dependable general assistant for everyday "
                                     "work.|Clear, friendly, and direct.|"
                                     "[\"friendly\",\"supportive\"]||"});
  EXPECT_TRUE(texts(connection(), "SELECT agent_id FROM agent_mod_policies").empty());
}

TEST_F(GeneralAssistant, RepairsBindingsArchivesAndCloudMods) {
  const std::string arrange =
      "UPDATE agents SET name='Renamed', archived_at_ms=5 WHERE agent_id='agent_general_assistant';"
      "INSERT INTO agents(agent_id,name,instructions,provider_id,created_at_ms,updated_at_ms) "
      "VALUES ('agent_cloud_policy','Cloud','Be brief.','openai',1,1),"
      "       ('agent_cloud_plain','Cloud 2','Be brief.','openai',1,1),"
      "       ('agent_local','Local','Be brief.',NULL,1,1);"
      "UPDATE agents SET archived_at_ms=9 WHERE agent_id='agent_local';"
      "INSERT INTO agent_mod_policies VALUES ('agent_cloud_policy',1,1),('agent_local',1,1);"
      "INSERT INTO installed_mods(mod_id,name,version,integrity_state,package_digest,"
      "installed_at_ms,updated_at_ms) VALUES ('mod_maps','Maps','1.0','verified',"
      "'" + std::string(64, 'a') + "',1,1);"
      "INSERT INTO agent_mod_bindings VALUES ('agent_cloud_policy','mod_maps',1),"
      "('agent_local','mod_maps',1);"
      "INSERT INTO chat_sessions(session_id,title_source,title,created_at_ms,updated_at_ms) "
      "VALUES ('chat_unbound','untitled','',1,1),('chat_local','untitled','',1,1);"
      "INSERT INTO chat_session_agents VALUES ('chat_local','agent_local',2);"
      "DELETE FROM chat_session_agents WHERE session_id='chat_unbound';";
  execute_or_fail(connection(), arrange.c_str());

  ASSERT_TRUE(ensure_general_assistant(connection(), kRepairMs));
  const std::vector<std::string> repaired = agent_tables(connection());
  const std::string created =
      texts(connection(), "SELECT updated_at_ms||'' FROM agents WHERE name='Renamed'").at(0);
  EXPECT_EQ(repaired,
            (std::vector<std::string>{
                "agent_cloud_plain|Cloud 2|-|1", "agent_cloud_policy|Cloud|-|1",
                "agent_general_assistant|Renamed|-|" + created, "agent_local|Local|9|1", "--",
                "agent_general_assistant|everyday|[\"friendly\",\"supportive\"]|" + created, "--",
                "chat_local|agent_local|2",
                "chat_unbound|agent_general_assistant|" + std::to_string(kRepairMs), "--",
                "agent_cloud_plain|0|" + std::to_string(kRepairMs),
                "agent_cloud_policy|0|" + std::to_string(kRepairMs), "agent_local|1|1", "--",
                "agent_local|mod_maps", "--"}));

  ASSERT_TRUE(ensure_general_assistant(connection(), kRepairMs + 1000));
  EXPECT_EQ(agent_tables(connection()), repaired);
}

TEST_F(GeneralAssistant, AFailingStepLeavesNothingBehind) {
  execute_or_fail(connection(),
                  "UPDATE agents SET archived_at_ms=5;"
                  "DROP TABLE agent_mod_bindings;");
  auto repaired = ensure_general_assistant(connection(), kRepairMs);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error().code, kDataStorageFailed);
  EXPECT_EQ(texts(connection(), "SELECT archived_at_ms||'' FROM agents"),
            std::vector<std::string>{"5"});
  EXPECT_FALSE(connection().in_transaction());
}

}  // namespace
}  // namespace vask::data::store
