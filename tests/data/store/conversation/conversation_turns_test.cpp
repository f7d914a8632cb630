// The completed-turn commit stores the turn's trusted fact set in the same transaction and reads
// both back; repeats replay, other sets conflict, and a refused set leaves nothing behind.
#include "data/store/conversation/conversation_turns.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/store/conversation_fixture.hpp"
#include "data/store/facts/trusted_fact_store.hpp"
#include "data/store/trusted_fact_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {
namespace {

using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
using testing::ConversationStoreTest;

const std::string kRequestDigest(64, 'd');

class CompletedTurnFactSetTest : public ConversationStoreTest {
 protected:
  static std::expected<CompletedTurnRecord, NativeDataError> commit(
      const std::string& turn_id, const std::string& chat,
      const std::optional<TrustedFactSet>& set) {
    return commit_completed_turn_with_fact_set(store(), turn_id, chat, kRequestDigest,
                                               Json{{"turnId", turn_id}, {"sessionId", chat}}, set);
  }

  static std::string fact_set_rows(const std::string& turn_id) {
    return count("trusted_fact_sets WHERE origin_turn_id='" + turn_id + "'");
  }
};

TEST_F(CompletedTurnFactSetTest, TheSetIsStoredWithTheTurnAndReplays) {
  const std::string chat = new_chat().id;
  const std::string turn_id = "turn_" + op("t");
  const TrustedFactSet set = testing::prompt_fact_set(chat, turn_id);
  auto first = commit(turn_id, chat, set);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(fact_set_rows(turn_id), "1");
  EXPECT_EQ(
      scalar("SELECT fact_set_json FROM trusted_fact_sets WHERE origin_turn_id='" + turn_id + "'"),
      foundation::canonical_json_string(foundation::write_json_value(set)));
  EXPECT_EQ(scalar("SELECT fact_set_digest FROM trusted_fact_sets WHERE fact_set_id='" +
                   set.fact_set_id + "'"),
            *set.digest());
  auto loaded = load_trusted_fact_set_for_turn(store(), turn_id);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(*loaded, set);

  auto again = commit(turn_id, chat, set);
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(again->committed_at_ms, first->committed_at_ms);
  EXPECT_EQ(again->result_digest, first->result_digest);
  EXPECT_EQ(fact_set_rows(turn_id), "1");

  // Without a set, a repeat neither checks nor touches the stored one.
  ASSERT_TRUE(commit(turn_id, chat, std::nullopt).has_value());
  EXPECT_EQ(fact_set_rows(turn_id), "1");

  auto other_set = TrustedFactSet::make(
      chat, turn_id, 1700000000001, {*TrustedFact::verified_user_prompt(turn_id, "Hello there")});
  ASSERT_TRUE(other_set.has_value());
  auto conflict = commit(turn_id, chat, *other_set);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().code, kDataOperationConflict);
  EXPECT_EQ(conflict.error().diagnostic,
            "completed turn is already bound to a different trusted fact set");
  EXPECT_EQ(load_trusted_fact_set_for_turn(store(), turn_id).value(), set);
}

TEST_F(CompletedTurnFactSetTest, ASetAddedByALaterIdenticalCommitIsStored) {
  const std::string chat = new_chat().id;
  const std::string turn_id = "turn_" + op("t");
  ASSERT_TRUE(commit(turn_id, chat, std::nullopt).has_value());
  EXPECT_EQ(fact_set_rows(turn_id), "0");
  const TrustedFactSet set = testing::prompt_fact_set(chat, turn_id);
  auto added = commit(turn_id, chat, set);
  ASSERT_TRUE(added.has_value()) << added.error().text();
  EXPECT_EQ(load_trusted_fact_set_for_turn(store(), turn_id).value(), set);
}

TEST_F(CompletedTurnFactSetTest, ARefusedSetLeavesNeitherRowBehind) {
  const std::string chat = new_chat().id;
  const std::string other_chat = new_chat().id;
  struct Case {
    std::string name;
    std::function<TrustedFactSet(const std::string& turn_id)> set;
    std::string code;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"set of another turn",
       [&](const std::string&) { return testing::prompt_fact_set(chat, "turn_elsewhere"); },
       "data_invalid_trusted_facts", "trusted fact set identity does not match the completed turn"},
      {"set of another chat",
       [&](const std::string& turn_id) { return testing::prompt_fact_set(other_chat, turn_id); },
       "data_invalid_trusted_facts", "trusted fact set identity does not match the completed turn"},
      {"set that does not validate",
       [&](const std::string& turn_id) {
         TrustedFactSet set = testing::prompt_fact_set(chat, turn_id);
         set.fact_set_id = "not-a-fact-set";
         return set;
       },
       "data_invalid_trusted_facts",
       routing::facts::fact_error(routing::facts::TrustedFactErrorKind::InvalidDigest)
           .error()
           .message()},
      {"time beyond a signed 64-bit value",  // refused inside the transaction
       [&](const std::string& turn_id) {
         return TrustedFactSet::make(chat, turn_id, std::uint64_t{1} << 63,
                                     {*TrustedFact::verified_user_prompt(turn_id, "Hello there")})
             .value();
       },
       "data_invalid_trusted_facts", "trusted fact timestamp exceeds storage bounds"},
  };
  for (const Case& c : cases) {
    const std::string turn_id = "turn_" + op("t");
    auto refused = commit(turn_id, chat, c.set(turn_id));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().code, c.code) << c.name;
    EXPECT_EQ(refused.error().diagnostic, c.diagnostic) << c.name;
    EXPECT_EQ(count("completed_turns WHERE turn_id='" + turn_id + "'"), "0") << c.name;
    EXPECT_EQ(fact_set_rows(turn_id), "0") << c.name;
  }
}

TEST_F(CompletedTurnFactSetTest, AConflictingResultRollsBackTheSet) {
  const std::string chat = new_chat().id;
  const std::string turn_id = "turn_" + op("t");
  ASSERT_TRUE(commit_completed_turn_with_fact_set(store(), turn_id, chat, kRequestDigest,
                                                  Json{{"first", true}}, std::nullopt)
                  .has_value());
  auto conflict = commit(turn_id, chat, testing::prompt_fact_set(chat, turn_id));
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().diagnostic,
            "turn identifier is already bound to a different completed result");
  EXPECT_EQ(fact_set_rows(turn_id), "0");
}

}  // namespace
}  // namespace vask::data::store
