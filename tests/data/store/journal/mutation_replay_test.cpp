#include "data/store/journal/mutation_replay.hpp"

#include <gtest/gtest.h>

#include "data/store/internal/store_connection.hpp"
#include "data/store/mutation_fixture.hpp"

namespace vask::data::store::testing {
namespace {

using foundation::Json;

class MutationReplayTest : public MutationStoreTest {
 protected:
  // Commits `value` under `operation_id` through the journal, then rebuilds it both ways.
  template <class T>
  void expect_rebuilt(std::string_view operation_id, T value) {
    auto fresh = mutate_existing<T>(
        store(), operation_id, "note.export", "note", "note_1", Json::object(),
        [&](const MutationContext&) -> std::expected<T, NativeDataError> { return value; });
    ASSERT_TRUE(fresh.has_value()) << fresh.error().text();

    auto connection = open_store_connection(store());
    ASSERT_TRUE(connection.has_value());
    ReplayOutcome<T> committed = replay_committed<T>(*connection, operation_id);
    ASSERT_TRUE(committed.has_value()) << committed.error().text();
    ASSERT_TRUE(committed->has_value());
    EXPECT_EQ(**committed, *fresh);
    EXPECT_EQ((*committed)->value_digest(), (*committed)->receipt.result_digest);

    ReplayOutcome<T> replayed = replay_mutation<T>(*connection, operation_id);
    ASSERT_TRUE(replayed.has_value() && replayed->has_value());
    MutationResult<T> expected = *fresh;
    expected.receipt.replayed = true;
    EXPECT_EQ(**replayed, expected);
  }
};

TEST_F(MutationReplayTest, UnknownOperationIdIsNotFound) {
  auto connection = open_store_connection(store());
  ASSERT_TRUE(connection.has_value());
  ReplayOutcome<Note> committed = replay_committed<Note>(*connection, "op-never");
  ASSERT_TRUE(committed.has_value()) << committed.error().text();
  EXPECT_FALSE(committed->has_value());
  ReplayOutcome<Note> replayed = replay_mutation<Note>(*connection, "op-never");
  ASSERT_TRUE(replayed.has_value());
  EXPECT_FALSE(replayed->has_value());
}

TEST_F(MutationReplayTest, RebuildsTheFreshResultOfEveryValueShape) {
  expect_rebuilt<Note>("op-record", Note{"note_1", "line\n\t\"quoted\" \\ \x1f / \u00e9", {"b"}});
  expect_rebuilt<std::string>("op-identifier", std::string("note_1"));
  expect_rebuilt<std::vector<Note>>("op-list",
                                    {Note{"note_1", "one", {}}, Note{"note_2", "two", {"x"}}});
}

TEST_F(MutationReplayTest, StoredResultIsTheCanonicalTextOfTheValue) {
  const Note note{"note_1", "line\n\t\"quoted\" \\ \x1f / \u00e9", {"b", "a"}};
  ASSERT_TRUE(mutate_existing<Note>(store(), "op-1", "note.export", "note", "note_1",
                                    Json::object(),
                                    [&](const MutationContext&)
                                        -> std::expected<Note, NativeDataError> { return note; })
                  .has_value());
  // Keys sorted, compact, only the required escapes; the expected digest is from sha256sum.
  EXPECT_EQ(scalar("SELECT result_json FROM data_mutations"),
            "{\"id\":\"note_1\",\"tags\":[\"b\",\"a\"],"
            "\"text\":\"line\\n\\t\\\"quoted\\\" \\\\ \\u001f / \u00e9\"}");
  EXPECT_EQ(scalar("SELECT result_digest FROM data_mutations"),
            "65fc52b0a4b403c19c4838d944ffb371a88db0e4703a703e533125748f7fbf53");
}

// Expected digest computed with sha256sum over "chat_session\0chat_1\0op-1".
TEST(RecoveryCommitOperationIdTest, DerivesFromAllThreeTextsAndTheirBoundaries) {
  const std::string id = recovery_commit_operation_id("chat_session", "chat_1", "op-1");
  EXPECT_EQ(id, "recoverable-delete-commit-6801e0b3d63a73d00cc3ce0c29a7dbba4237b745");
  EXPECT_EQ(id.size(), 66u);
  EXPECT_EQ(recovery_commit_operation_id("chat_session", "chat_1", "op-1"), id);
  for (auto [kind, entity, staged] : {std::tuple{"chat_session", "op-1", "chat_1"},
                                      std::tuple{"chat_session", "chat_1o", "p-1"},
                                      std::tuple{"chat_sessio", "nchat_1", "op-1"},
                                      std::tuple{"project", "chat_1", "op-1"}}) {
    SCOPED_TRACE(std::string(kind) + "|" + entity + "|" + staged);
    EXPECT_NE(recovery_commit_operation_id(kind, entity, staged), id);
  }
}

}  // namespace
}  // namespace vask::data::store::testing
