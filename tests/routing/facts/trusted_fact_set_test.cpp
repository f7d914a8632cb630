#include "routing/facts/trusted_fact_set.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::digest_of;
using fixtures::failure_of;
using Outcome = std::optional<TrustedFactErrorKind>;

// Expected values below were computed outside this code: the compact JSON texts written out by
// hand and hashed with sha256sum.
constexpr const char* kPromptFactId =
    "fact_a3165e84de2839162bf44835ddef11b5551c994093905226f31ca8ee2f509316";
constexpr const char* kSourceFactId =
    "fact_7636b4503fc775573979614b6f30d1b31c34924208d79916d38cdd5cf7ca36df";
constexpr const char* kFactSetId =
    "factset_d84cc6e345f72b35388325ada6039b1a28fbd5a866b387e99e6f06c97f9e6bc2";
constexpr const char* kSetDigest =
    "8791fbf0403ad85d2cde1903bfb7ea3379df2fe7b2b295457962cfce4f44dd13";

TrustedFact prompt_fact() {
  auto fact = TrustedFact::verified_user_prompt("turn_1",
                                                "Rent is \"\xE2\x82\xAC"
                                                "1,200\"\nper month");
  EXPECT_TRUE(fact) << fact.error().message();
  return *fact;
}

TrustedFact source_fact() {
  auto fact = TrustedFact::verified_public_source("turn_1", digest_of('c'), "Caf\xC3\xA9 Nord",
                                                  "https://example.com/cafe");
  EXPECT_TRUE(fact) << fact.error().message();
  return *fact;
}

TrustedFactSet golden_set() {
  auto set = TrustedFactSet::make("session_1", "turn_1", 1700000000000,
                                  {prompt_fact(), source_fact(), prompt_fact()});
  EXPECT_TRUE(set) << set.error().message();
  return *set;
}

TEST(TrustedFactSetTest, GoldenIdentifiersAndDigest) {
  EXPECT_EQ(prompt_fact().fact_id, kPromptFactId);
  EXPECT_EQ(source_fact().fact_id, kSourceFactId);

  const TrustedFactSet set = golden_set();
  EXPECT_EQ(set.fact_set_id, kFactSetId);
  ASSERT_EQ(set.facts.size(), 2u);  // the repeated fact is kept once, facts ordered by id
  EXPECT_EQ(set.facts[0].fact_id, kSourceFactId);
  EXPECT_EQ(set.facts[1].fact_id, kPromptFactId);
  EXPECT_EQ(set.digest(), kSetDigest);
}

TEST(TrustedFactSetTest, WrittenSetReadsBackAndRevalidatesByteForByte) {
  const TrustedFactSet set = golden_set();
  const std::string stored = foundation::write_compact_json(foundation::write_json_value(set));

  const auto json = foundation::read_json(stored);
  ASSERT_TRUE(json);
  const auto read = foundation::read_json_value<TrustedFactSet>(*json);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(read->validate());
  EXPECT_EQ(*read, set);
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*read)), stored);
  EXPECT_EQ(read->digest(), kSetDigest);
}

struct SetCase {
  std::string name;
  std::function<void(TrustedFactSet&)> alter;
  Outcome expected;
};

TEST(TrustedFactSetTest, ValidationRulesApplyInOrder) {
  const std::vector<SetCase> cases = {
      {"golden", [](TrustedFactSet&) {}, std::nullopt},
      {"schema 2 before a bad session",
       [](TrustedFactSet& s) {
         s.schema_version = 2;
         s.session_id = "s 1";
       },
       BoundsExceeded},
      {"created at 0", [](TrustedFactSet& s) { s.created_at_ms = 0; }, BoundsExceeded},
      {"no facts", [](TrustedFactSet& s) { s.facts.clear(); }, BoundsExceeded},
      {"bad session", [](TrustedFactSet& s) { s.session_id = "s 1"; }, InvalidIdentity},
      {"a fact altered", [](TrustedFactSet& s) { s.facts[0].field_id = "other"; }, InvalidDigest},
      {"facts descending", [](TrustedFactSet& s) { std::swap(s.facts[0], s.facts[1]); },
       NotCanonical},
      {"a fact twice", [](TrustedFactSet& s) { s.facts[1] = s.facts[0]; }, NotCanonical},
      {"another creation time", [](TrustedFactSet& s) { s.created_at_ms += 1; }, InvalidDigest},
      {"another id", [](TrustedFactSet& s) { s.fact_set_id = kFactSetId + std::string("0"); },
       InvalidDigest},
  };
  for (const SetCase& c : cases) {
    TrustedFactSet set = golden_set();
    c.alter(set);
    EXPECT_EQ(failure_of(set.validate()), c.expected) << c.name;
    EXPECT_EQ(failure_of(set.digest()), c.expected) << c.name;
  }
}

TEST(TrustedFactSetTest, FactsMustComeFromTheSetsTurn) {
  auto other_turn = TrustedFact::verified_user_prompt("turn_2", "Another question");
  ASSERT_TRUE(other_turn);
  ASSERT_TRUE(other_turn->validate());
  const auto set = TrustedFactSet::make("session_1", "turn_1", 1, {prompt_fact(), *other_turn});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().kind, NotCanonical);
}

TEST(TrustedFactSetTest, HoldsOneToSixtyFourFacts) {
  std::vector<TrustedFact> facts;
  for (int i = 0; i < 65; ++i) {
    auto fact = TrustedFact::verified_user_prompt("turn_1", "question " + std::to_string(i));
    ASSERT_TRUE(fact);
    facts.push_back(*fact);
  }
  const auto too_many = TrustedFactSet::make("session_1", "turn_1", 1, facts);
  EXPECT_EQ(failure_of(too_many), BoundsExceeded);
  facts.pop_back();
  EXPECT_EQ(failure_of(TrustedFactSet::make("session_1", "turn_1", 1, facts)), std::nullopt);
  EXPECT_EQ(failure_of(TrustedFactSet::make("session_1", "turn_1", 1, {})), BoundsExceeded);
}

TEST(TrustedFactSetTest, CompactJsonOfTheSetIsBoundedAt65536Bytes) {
  // Three facts of about 24 kB each: every fact is valid on its own, the set is too large.
  std::vector<TrustedFact> facts;
  for (char c : {'a', 'b', 'c'}) {
    auto fact = TrustedFact::verified_user_prompt("turn_1", std::string(24000, c));
    ASSERT_TRUE(fact);
    facts.push_back(*fact);
  }
  EXPECT_EQ(failure_of(TrustedFactSet::make("session_1", "turn_1", 1, facts)), BoundsExceeded);
  facts.pop_back();
  EXPECT_EQ(failure_of(TrustedFactSet::make("session_1", "turn_1", 1, facts)), std::nullopt);
}

}  // namespace
}  // namespace vask::routing::facts
