#include "data/store/conversation/recoverable_deletion_expiry.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/store/diagnostic_dump.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/mutation_fixture.hpp"
#include "foundation/clock.hpp"

namespace vask::data::store {
namespace {

using testing::MutationStoreTest;

// Stores whose commits delete the rows directly and note each call; ids in `failing` fail with
// `failure` instead.
class RecoverableDeletionExpiryTest : public MutationStoreTest {
 protected:
  RecoverableDeletionCommitters committers() {
    RecoverableDeletionCommitters set;
    set.retry_attachment_cleanup =
        [this](const DataStore&) -> std::expected<void, NativeDataError> {
      calls_.push_back("retry");
      if (retry_fails_)
        return std::unexpected(NativeDataError::make("attachment_cleanup_failed", "x"));
      return {};
    };
    set.commit_chat_session = [this](const DataStore& store, const ExpiredDeletionCommit& commit) {
      return commit_row(store, commit, "DELETE FROM chat_sessions WHERE session_id=?1");
    };
    set.commit_project = [this](const DataStore& store, const ExpiredDeletionCommit& commit) {
      return commit_row(store, commit, "DELETE FROM projects WHERE project_id=?1");
    };
    return set;
  }

  std::expected<void, NativeDataError> commit_row(const DataStore& store,
                                                  const ExpiredDeletionCommit& commit,
                                                  const char* sql) {
    calls_.push_back(commit.entity_id);
    operation_ids_.push_back(commit.operation_id);
    if (failing_.contains(commit.entity_id)) return std::unexpected(failure_);
    return with_write_locked_connection(
        store,
        [&](Connection& connection) -> std::expected<void, NativeDataError> {
          SqlResult<Statement> statement = connection.prepare(sql);
          if (!statement) return std::unexpected(statement.error().storage());
          SqlStatus ran = statement->bind_all(commit.entity_id);
          if (ran) ran = statement->execute();
          if (!ran) return std::unexpected(ran.error().storage());
          return {};
        },
        [](const AccessFailure& failure) -> std::expected<void, NativeDataError> {
          return std::unexpected(failure.error);
        });
  }

  // A chat staged for deletion `age_ms` before now.
  void stage_chat(const std::string& id, std::int64_t age_ms) {
    const std::int64_t deleted_at = foundation::unix_time_ms_i64() - age_ms;
    exec(("INSERT INTO chat_sessions(session_id,title_source,title,created_at_ms,updated_at_ms) "
          "VALUES('" +
          id + "','untitled','',0,0)")
             .c_str());
    exec(("INSERT INTO recoverable_chat_deletions VALUES('" + id + "','stage-" + id + "'," +
          std::to_string(deleted_at) + "," + std::to_string(deleted_at + 10000) + ")")
             .c_str());
  }

  void stage_project(const std::string& id, std::int64_t age_ms) {
    const std::int64_t deleted_at = foundation::unix_time_ms_i64() - age_ms;
    exec(("INSERT INTO projects(project_id,name,created_at_ms,updated_at_ms) VALUES('" + id +
          "','P',0,0)")
             .c_str());
    exec(("INSERT INTO recoverable_project_deletions VALUES('" + id + "','stage-" + id + "'," +
          std::to_string(deleted_at) + "," + std::to_string(deleted_at + 10000) + ")")
             .c_str());
  }

  // Opens the store again with the pass of `committers()` as the opening's expiry stage.
  std::expected<DataStore, NativeDataError> reopen() {
    calls_.clear();
    StoreOptions options;
    options.expiry_passes.chats_and_projects = recoverable_deletion_expiry_pass(committers());
    return DataStore::open_with_logger(dir_.path(), logger_, keychain_, std::move(options));
  }

  std::string remaining(std::string_view table, std::string_view key) {
    return scalar("SELECT group_concat(" + std::string(key) + ") FROM (SELECT " + std::string(key) +
                  " FROM " + std::string(table) + " ORDER BY 1)")
        .value_or("");
  }

  int events_named(std::string_view name) {
    int found = 0;
    for (const auto& event : activity_events()) {
      if (event.value("event", "") == name) ++found;
    }
    return found;
  }

  std::vector<std::string> calls_;
  std::vector<std::string> operation_ids_;
  std::set<std::string> failing_;
  NativeDataError failure_ = NativeDataError::make("data_storage_failed", "disk is gone");
  bool retry_fails_ = false;
};

TEST_F(RecoverableDeletionExpiryTest, ExpiredDeletionsAreCommittedAtTheNextOpeningInOrder) {
  stage_project("project_a", 20000);
  stage_chat("chat_c", 10000);
  stage_chat("chat_b", 60000);
  stage_chat("chat_young", 5000);

  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(calls_, (std::vector<std::string>{"retry", "chat_b", "chat_c", "project_a"}));
  EXPECT_EQ(operation_ids_[0],
            recovery_commit_operation_id("chat_session", "chat_b", "stage-chat_b"));
  EXPECT_EQ(operation_ids_[2],
            recovery_commit_operation_id("project", "project_a", "stage-project_a"));
  EXPECT_EQ(remaining("chat_sessions", "session_id"), "chat_young");
  EXPECT_EQ(remaining("recoverable_chat_deletions", "session_id"), "chat_young");
  EXPECT_EQ(count("projects"), "0");
  auto reopened_dump = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_TRUE(reopened_dump.has_value()) << reopened_dump.error().text();
  EXPECT_EQ(reopened_dump->counts.chat_sessions, 1u);

  // Nothing left to commit: the next opening only retries the attachment files.
  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(calls_, std::vector<std::string>{"retry"});
  EXPECT_EQ(events_named("recoverable_deletion.commit_pending"), 0);
  EXPECT_EQ(events_named("chat_attachment.cleanup_pending"), 0);
}

TEST_F(RecoverableDeletionExpiryTest, FailingCommitDoesNotBlockTheOpeningAndIsRetried) {
  stage_chat("chat_a", 20000);
  stage_chat("chat_b", 20000);
  stage_project("project_x", 20000);
  stage_project("project_y", 20000);
  failing_ = {"chat_a", "project_x"};

  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"retry", "chat_a", "chat_b", "project_x", "project_y"}));
  EXPECT_EQ(remaining("recoverable_chat_deletions", "session_id"), "chat_a");
  EXPECT_EQ(remaining("recoverable_project_deletions", "project_id"), "project_x");
  EXPECT_EQ(events_named("recoverable_deletion.commit_pending"), 2);
  for (const auto& event : activity_events()) {
    if (event.value("event", "") != "recoverable_deletion.commit_pending") continue;
    const std::string fields = event.dump();
    EXPECT_EQ(fields.find("chat_a"), std::string::npos);
    EXPECT_EQ(fields.find("disk is gone"), std::string::npos);
  }

  failing_.clear();
  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(calls_, (std::vector<std::string>{"retry", "chat_a", "project_x"}));
  EXPECT_EQ(count("recoverable_chat_deletions"), "0");
  EXPECT_EQ(count("recoverable_project_deletions"), "0");
}

TEST_F(RecoverableDeletionExpiryTest, AttachmentFailuresWarnAndTheChatCountsAsDeleted) {
  retry_fails_ = true;
  stage_chat("chat_files", 20000);
  failing_ = {"chat_files"};
  failure_ = NativeDataError::make("attachment_cleanup_failed", "file stays queued");

  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(events_named("chat_attachment.cleanup_pending"), 2);
  EXPECT_EQ(events_named("recoverable_deletion.commit_pending"), 0);
}

}  // namespace
}  // namespace vask::data::store
