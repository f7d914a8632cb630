#include "activity/commands/activity_commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/store/data_store.hpp"
#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"
#include "support/fake_keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::activity::commands {
namespace {

using data::store::DataStore;
using foundation::Json;

std::string text_of(const Json& json) { return foundation::write_compact_json(json); }

// One store for the whole suite: openings are slow. Tests that write rows clear them afterwards.
class ActivityCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_support::TempDir();
    auto opened = DataStore::open_with_logger(folder_->path(), nullptr,
                                              std::make_shared<test_support::FakeKeychain>());
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_ = std::make_shared<DataStore>(std::move(*opened));
  }
  static void TearDownTestSuite() {
    store_.reset();
    delete folder_;
  }

  void SetUp() override {
    EXPECT_TRUE(app_.permissions().define("activity", {"list_activity_records"}));
    EXPECT_TRUE(app_.permissions().grant("main", "activity"));
  }
  void TearDown() override { exec("DELETE FROM activity_records; DELETE FROM chat_sessions"); }

  void use_lister(ActivityLister list) {
    ASSERT_TRUE(app_.commands().add(list_activity_records_command(std::move(list))));
    ASSERT_TRUE(app_.handle().manage<DataStore>(store_));
  }

  desktop::Answer call() { return app_.invoke("main", "list_activity_records", Json::object()); }

  static void exec(const char* sql) { data::store::store_test::execute_or_fail(*store_, sql); }

  static inline test_support::TempDir* folder_ = nullptr;
  static inline std::shared_ptr<DataStore> store_;
  desktop::Application app_;
};

TEST_F(ActivityCommandsTest, ListsStoredChatActivityNewestFirstUpToTheLimit) {
  ASSERT_TRUE(register_activity_commands(app_.commands()));
  ASSERT_TRUE(app_.handle().manage<DataStore>(store_));

  auto empty = call();
  ASSERT_TRUE(empty.has_value()) << text_of(empty.error());
  EXPECT_EQ(text_of(*empty), "[]");

  exec(
      "INSERT INTO chat_sessions(session_id,title_source,custom_name,title,created_at_ms,"
      "updated_at_ms) VALUES('chat_1','user',1,'Trip plans',0,0);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<201) "
      "INSERT INTO activity_records(activity_id,turn_id,session_id,state,created_at_ms,"
      "updated_at_ms) SELECT printf('activity_%03d',i),printf('turn_%03d',i),'chat_1',"
      "'running',1,i FROM n;"
      "UPDATE activity_records SET state='failed',failure_category='routing' "
      "WHERE activity_id='activity_201'");
  auto listed = call();
  ASSERT_TRUE(listed.has_value()) << text_of(listed.error());
  ASSERT_EQ(listed->size(), 200u);
  EXPECT_EQ(text_of((*listed)[0]),
            R"({"schemaVersion":1,"activityId":"activity_201","kind":"chat_turn","state":"failed",)"
            R"("title":"Trip plans","sessionId":"chat_1","workflowId":null,)"
            R"("workflowInstanceId":null,"resultTarget":"chat","receiptCount":0,)"
            R"("evidenceDigest":null,"failureCategory":"routing","createdAtMs":1,)"
            R"("updatedAtMs":201})");
  EXPECT_EQ((*listed)[199]["activityId"], "activity_002");
}

TEST_F(ActivityCommandsTest, SecondCallWhileListingIsRefusedAtOnce) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  int runs = 0;
  use_lister(
      [&](const DataStore&) -> std::expected<std::vector<ActivityRecord>, data::NativeDataError> {
        if (++runs == 1) {
          entered.set_value();
          released.wait();
        }
        return std::vector<ActivityRecord>{};
      });

  auto first = std::async(std::launch::async, [&] { return call(); });
  entered.get_future().wait();
  auto second = call();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(
      text_of(second.error()),
      R"({"code":"activity_worker_busy","diagnostic":"activity projection is already refreshing"})");
  release.set_value();
  auto answered = first.get();
  ASSERT_TRUE(answered.has_value()) << text_of(answered.error());
  EXPECT_EQ(text_of(*answered), "[]");
  EXPECT_TRUE(call().has_value());
  EXPECT_EQ(runs, 2);
}

TEST_F(ActivityCommandsTest, FailuresAnswerAndLeaveTheCommandUsable) {
  int runs = 0;
  use_lister(
      [&](const DataStore&) -> std::expected<std::vector<ActivityRecord>, data::NativeDataError> {
        switch (++runs) {
          case 1:
            throw std::runtime_error("lister broke");
          case 2:
            return std::unexpected(data::NativeDataError::field("data_storage_failed", "activity",
                                                                "state", "bad row"));
          default:
            return std::vector<ActivityRecord>{};
        }
      });

  auto thrown = call();
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error()["code"], "activity_worker_failed");
  EXPECT_TRUE(thrown.error()["diagnostic"].get<std::string>().starts_with(
      "activity projection worker failed: "));
  EXPECT_FALSE(thrown.error().contains("entityKind"));

  auto store_error = call();
  ASSERT_FALSE(store_error.has_value());
  EXPECT_EQ(text_of(store_error.error()),
            R"({"code":"data_storage_failed","entityKind":"activity","field":"state",)"
            R"("diagnostic":"bad row"})");

  EXPECT_TRUE(call().has_value());
}

TEST_F(ActivityCommandsTest, WithoutTheStoreTheCommandIsRefusedUnrun) {
  ASSERT_TRUE(register_activity_commands(app_.commands()));
  auto refused = call();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            Json(desktop::refusal::state_not_managed("store", "list_activity_records")));
}

}  // namespace
}  // namespace vask::activity::commands
