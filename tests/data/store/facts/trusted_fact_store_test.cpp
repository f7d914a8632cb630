#include "data/store/facts/trusted_fact_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/conversation_fixture.hpp"
#include "data/store/trusted_fact_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {
namespace {

using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
using testing::ConversationStoreTest;

class TrustedFactStoreTest : public ConversationStoreTest {
 protected:
  // A committed turn of `chat` with a valid set of `count` prompt facts, stored as canonical text
  // with its digest.
  static TrustedFactSet store_set(const std::string& chat, std::uint64_t created_at_ms,
                                  int count = 1) {
    const std::string turn_id = "turn_" + op("t");
    std::vector<TrustedFact> facts;
    for (int i = 0; i < count; ++i) {
      auto fact = TrustedFact::verified_user_prompt(turn_id,
                                                    "Fact " + std::to_string(i) + " of " + turn_id);
      EXPECT_TRUE(fact.has_value());
      facts.push_back(*fact);
    }
    auto set = TrustedFactSet::make(chat, turn_id, created_at_ms, std::move(facts));
    EXPECT_TRUE(set.has_value()) << set.error().message();
    const Json value = foundation::write_json_value(*set);
    insert_row(*set, foundation::canonical_json_string(value), *set->digest());
    return *set;
  }

  // Commits the set's turn and stores `json` and `digest` as its row.
  static void insert_row(const TrustedFactSet& set, const std::string& json,
                         const std::string& digest) {
    auto turn = commit_completed_turn_with_fact_set(
        store(), set.origin_turn_id, set.session_id, std::string(64, 'd'),
        Json{{"turnId", set.origin_turn_id}}, std::nullopt);
    ASSERT_TRUE(turn.has_value()) << turn.error().text();
    testing::insert_trusted_fact_set_row(store(), set, json, digest);
  }

  static void alter_digest(const TrustedFactSet& set) {
    exec("UPDATE trusted_fact_sets SET fact_set_digest='" + std::string(64, '0') +
         "' WHERE fact_set_id='" + set.fact_set_id + "'");
  }

  static std::vector<TrustedFact> recent(const std::string& chat) {
    auto facts = load_recent_trusted_facts(store(), chat);
    EXPECT_TRUE(facts.has_value()) << facts.error().text();
    return facts ? *facts : std::vector<TrustedFact>{};
  }
};

TEST_F(TrustedFactStoreTest, ChatsAndTurnsWithoutSetsHaveNoFacts) {
  EXPECT_TRUE(recent(new_chat().id).empty());
  EXPECT_TRUE(recent("chat_unknown").empty());
  auto none = load_trusted_fact_set_for_turn(store(), "turn_without_set");
  ASSERT_TRUE(none.has_value()) << none.error().text();
  EXPECT_FALSE(none->has_value());
}

TEST_F(TrustedFactStoreTest, OnlyTheTwelveNewestSetsAreReachable) {
  const std::string chat = new_chat().id;
  std::vector<TrustedFactSet> sets;
  for (std::uint64_t i = 0; i < 13; ++i) sets.push_back(store_set(chat, 1000 + i));
  const std::vector<TrustedFact> facts = recent(chat);
  ASSERT_EQ(facts.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(facts[i], sets[12 - i].facts[0]) << i;

  const std::string newest = sets[12].facts[0].fact_id;
  const std::string older = sets[3].facts[0].fact_id;
  const std::vector<std::string> ids = {older, newest, older};
  auto resolved = resolve_trusted_fact_refs(store(), chat, ids);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().text();
  EXPECT_EQ(*resolved,
            (std::vector<TrustedFact>{sets[3].facts[0], sets[12].facts[0], sets[3].facts[0]}));

  const std::string other_chat_fact = store_set(new_chat().id, 5000).facts[0].fact_id;
  for (const std::string& unreachable : {sets[0].facts[0].fact_id, other_chat_fact}) {
    const std::vector<std::string> refs = {newest, unreachable};
    auto missing = resolve_trusted_fact_refs(store(), chat, refs);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), NativeDataError::make(
                                   "data_trusted_fact_reference_missing",
                                   "one or more accepted trusted fact references are unavailable"));
  }
}

TEST_F(TrustedFactStoreTest, AtMost128FactsNewestSetFirst) {
  const std::string chat = new_chat().id;
  std::vector<TrustedFactSet> sets;
  for (std::uint64_t i = 0; i < 12; ++i) sets.push_back(store_set(chat, 1000 + i, 11));
  const std::vector<TrustedFact> facts = recent(chat);
  ASSERT_EQ(facts.size(), 128u);
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(facts[i], sets[11 - i / 11].facts[i % 11]) << i;
}

TEST_F(TrustedFactStoreTest, AnAlteredDigestFailsEveryLoadThatReachesIt) {
  const std::string chat = new_chat().id;
  // Two full sets fill the 128 facts exactly; the next older set is still read.
  std::vector<TrustedFactSet> sets;
  for (std::uint64_t i = 0; i < 2; ++i) sets.push_back(store_set(chat, 2000 + i, 64));
  const TrustedFactSet oldest = store_set(chat, 1000);
  alter_digest(oldest);
  const NativeDataError expected = NativeDataError::make("data_trusted_fact_set_invalid",
                                                         "trusted fact set digest did not verify");

  auto loaded = load_recent_trusted_facts(store(), chat);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), expected);
  const std::vector<std::string> ids = {sets[1].facts[0].fact_id};
  auto resolved = resolve_trusted_fact_refs(store(), chat, ids);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), expected);
  auto nothing = resolve_trusted_fact_refs(store(), chat, {});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
  auto for_turn = load_trusted_fact_set_for_turn(store(), oldest.origin_turn_id);
  ASSERT_FALSE(for_turn.has_value());
  EXPECT_EQ(for_turn.error(), expected);
}

TEST_F(TrustedFactStoreTest, AnOversizedNewestSetEndsTheLoadEmpty) {
  const std::string chat = new_chat().id;
  store_set(chat, 1000);
  TrustedFactSet oversized;
  oversized.fact_set_id = "factset_" + std::string(64, 'f');
  oversized.session_id = chat;
  oversized.origin_turn_id = "turn_" + op("big");
  oversized.created_at_ms = 2000;
  insert_row(oversized, "{\"pad\":\"" + std::string(65536, 'x') + "\"}", std::string(64, '0'));
  EXPECT_TRUE(recent(chat).empty());
}

TEST_F(TrustedFactStoreTest, SetsOfEqualTimeComeInDescendingSetIdOrder) {
  const std::string chat = new_chat().id;
  TrustedFactSet first = store_set(chat, 3000);
  TrustedFactSet second = store_set(chat, 3000);
  if (first.fact_set_id < second.fact_set_id) std::swap(first, second);
  EXPECT_EQ(recent(chat), (std::vector<TrustedFact>{first.facts[0], second.facts[0]}));
}

TEST_F(TrustedFactStoreTest, StoredSetsAreReverifiedWhenRead) {
  const std::string chat = new_chat().id;
  const auto invalid = [](std::string_view diagnostic) {
    return NativeDataError::make("data_trusted_fact_set_invalid", diagnostic);
  };
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::optional<NativeDataError> expected;  // none: the set reads back unchanged
  };
  const Case cases[] = {
      {"record key order", [](Json&) {}, std::nullopt},
      {"unknown key", [](Json& set) { set["extra"] = 1; },
       NativeDataError::corrupt("trusted_fact_set", "fact_set")},
      {"missing key", [](Json& set) { set.erase("facts"); },
       NativeDataError::corrupt("trusted_fact_set", "fact_set")},
      {"changed time", [](Json& set) { set["createdAtMs"] = 7; },
       invalid(routing::facts::fact_error(routing::facts::TrustedFactErrorKind::InvalidDigest)
                   .error()
                   .message())},
  };
  for (const Case& c : cases) {
    const std::string turn_id = "turn_" + op("t");
    auto set = TrustedFactSet::make(chat, turn_id, 4000,
                                    {*TrustedFact::verified_user_prompt(turn_id, "A question")});
    ASSERT_TRUE(set.has_value());
    Json value = foundation::write_json_value(*set);
    c.change(value);
    insert_row(*set, foundation::write_compact_json(value), *set->digest());
    auto loaded = load_trusted_fact_set_for_turn(store(), turn_id);
    if (!c.expected) {
      ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().text();
      EXPECT_EQ(*loaded, std::optional<TrustedFactSet>(*set)) << c.name;
    } else {
      ASSERT_FALSE(loaded.has_value()) << c.name;
      EXPECT_EQ(loaded.error(), *c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vask::data::store
