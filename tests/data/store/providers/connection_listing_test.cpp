#include "data/store/providers/connection_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store/internal/store_connection.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

class ConnectionListing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
  }

  // Inserts one row; the columns not named take plain valid values.
  void insert(const std::string& id, const std::string& kind, const std::string& state,
              const std::string& capabilities, std::int64_t updated_at_ms) {
    auto connection = open_store_connection(*store_);
    ASSERT_TRUE(connection);
    auto statement = connection->prepare(
        "INSERT INTO connections(connection_id,kind,manifest_id,display_name,account_label,"
        "connection_state,account_binding_digest,granted_capability_ids_json,"
        "last_verified_at_ms,last_error_code,updated_at_ms) "
        "VALUES(?1,?2,'manifest.mail','Mail',NULL,?3,NULL,?4,NULL,NULL,?5)");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->bind_all(id, kind, state, capabilities, updated_at_ms));
    ASSERT_TRUE(statement->execute());
  }

  std::vector<std::string> listed_ids() {
    auto listed = list_connections(*store_);
    if (!listed) return {"failed: " + listed.error().text()};
    std::vector<std::string> ids;
    for (const ConnectionRecord& record : *listed) ids.push_back(record.connection_id);
    return ids;
  }

  StoreRoot root_;
  std::optional<DataStore> store_;
};

TEST_F(ConnectionListing, ListsLiveConnectionsNewestFirstThenById) {
  EXPECT_TRUE(listed_ids().empty());
  insert("connection_gone", "mcp", "disconnected", "[]", 900);
  EXPECT_TRUE(listed_ids().empty());

  insert("connection_b", "apple", "connected", "[]", 500);
  insert("connection_a", "channel", "degraded", "[]", 500);
  insert("connection_new", "connector", "expired", "[]", 700);
  EXPECT_EQ(listed_ids(),
            (std::vector<std::string>{"connection_new", "connection_a", "connection_b"}));
}

TEST_F(ConnectionListing, ReadsEveryColumnIntoTheRecord) {
  auto connection = open_store_connection(*store_);
  ASSERT_TRUE(connection);
  execute_or_fail(*connection,
                  "INSERT INTO connections VALUES ('connection_full','mcp','manifest.fs','Files',"
                  "'me@example.org','configured','digest','[\"fs.read\",\"fs.list\"]',42,"
                  "'auth_expired',43)");
  auto listed = list_connections(*store_);
  ASSERT_TRUE(listed) << listed.error().text();
  ConnectionRecord expected;
  expected.connection_id = "connection_full";
  expected.kind = ConnectionKind::mcp;
  expected.manifest_id = "manifest.fs";
  expected.display_name = "Files";
  expected.account_label = "me@example.org";
  expected.connection_state = ConnectionState::configured;
  expected.account_binding_digest = "digest";
  expected.granted_capability_ids = {"fs.read", "fs.list"};
  expected.last_verified_at_ms = 42;
  expected.last_error_code = "auth_expired";
  expected.updated_at_ms = 43;
  EXPECT_EQ(*listed, std::vector<ConnectionRecord>{expected});
}

TEST_F(ConnectionListing, OneUnreadableRowFailsTheWholeListing) {
  struct Case {
    const char* name;
    std::string kind;
    std::string state;
    std::string capabilities;
  };
  const std::vector<Case> cases = {
      {"unknown kind", "telepathy", "connected", "[]"},
      {"unknown state", "mcp", "sleeping", "[]"},
      {"capabilities not a list", "mcp", "connected", "{\"fs.read\":true}"},
      {"capabilities not texts", "mcp", "connected", "[1]"},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = open_store_connection(*store_);
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "DELETE FROM connections");
    insert("connection_good_newer", "apple", "connected", "[]", 900);
    insert("connection_bad_" + std::to_string(++next_id), c.kind, c.state, c.capabilities, 100);

    auto listed = list_connections(*store_);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, kDataStorageFailed);
    EXPECT_NE(listed.error().diagnostic.find("cannot be read as"), std::string::npos)
        << listed.error().diagnostic;
  }
}

}  // namespace
}  // namespace vask::data::store
