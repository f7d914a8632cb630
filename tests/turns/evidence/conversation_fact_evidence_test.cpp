// The trusted fact links of a committed turn's evidence chain: the set in the result, its digest,
// its stored projection and, when asked, each fact against its source.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/trusted_fact_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "turns/evidence/conversation_evidence.hpp"
#include "turns/evidence/evidence_store_fixture.hpp"
#include "turns/evidence/turn_evidence_fixture.hpp"

namespace vask::turns::evidence {
namespace {

using activity::ActivityState;
using data::store::begin_chat_activity;
using data::store::commit_completed_turn_with_fact_set;
using data::store::complete_chat_activity_from_persisted_turn;
using data::store::list_chat_activity_records;
using data::store::transition_chat_activity;
using data::store::testing::insert_trusted_fact_set_row;
using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
using testing::EvidenceStoreTest;

constexpr std::string_view kPrompt = data::store::testing::kTurnPrompt;

TrustedFactSet prompt_set(const std::string& session_id, const std::string& turn_id,
                          std::string_view prompt = kPrompt) {
  auto set = TrustedFactSet::make(session_id, turn_id, 1700000000000,
                                  {*TrustedFact::verified_user_prompt(turn_id, prompt)});
  EXPECT_TRUE(set.has_value());
  return *set;
}

// A verified result carrying the prompt's fact set, changed by `change` before it is written.
Json changed_result(const std::string& turn_id, const std::string& session_id,
                    const std::function<void(Json&)>& change) {
  Json result = turns::to_json_value(testing::verified_turn_result(session_id, turn_id));
  change(result);
  return result;
}

class ConversationFactEvidenceTest : public EvidenceStoreTest {
 protected:
  static void store_canonical_projection(const TrustedFactSet& set) {
    insert_trusted_fact_set_row(
        store(), set, foundation::canonical_json_string(foundation::write_json_value(set)),
        *set.digest());
  }
};

TEST_F(ConversationFactEvidenceTest, FactSetLinksOfTheChain) {
  const std::string chat = new_chat().id;
  enum class Projection { canonical, record_order, missing, other_digest, other_set };
  struct Case {
    std::string name;
    std::function<void(Json&, const TrustedFactSet&)> change;  // on the result, not its evidence
    Projection projection;
    std::string code;  // empty: verifies
    std::string diagnostic;
  };
  const auto fact_value = [](Json& result) -> Json& {
    return result["trustedFactSet"]["facts"][0]["value"]["value"];
  };
  const Case cases[] = {
      {"intact", [](Json&, const TrustedFactSet&) {}, Projection::canonical, "", ""},
      {"projection in record key order", [](Json&, const TrustedFactSet&) {},
       Projection::record_order, "", ""},
      {"digest of another set",
       [](Json& r, const TrustedFactSet&) { r["trustedFactSetDigest"] = std::string(64, 'a'); },
       Projection::canonical, "activity_fact_evidence_invalid",
       "completed turn trusted fact identity or digest did not verify"},
      {"set of another chat",
       [](Json& r, const TrustedFactSet& set) {
         const TrustedFactSet other = prompt_set("chat_other", set.origin_turn_id);
         r["trustedFactSet"] = foundation::write_json_value(other);
         r["trustedFactSetDigest"] = *other.digest();
       },
       Projection::canonical, "activity_fact_evidence_invalid",
       "completed turn trusted fact identity or digest did not verify"},
      {"fact altered", [&](Json& r, const TrustedFactSet&) { fact_value(r) = "What is my tax?"; },
       Projection::canonical, "activity_fact_evidence_invalid",
       routing::facts::fact_error(routing::facts::TrustedFactErrorKind::InvalidDigest)
           .error()
           .message()},
      {"digest left out", [](Json& r, const TrustedFactSet&) { r.erase("trustedFactSetDigest"); },
       Projection::canonical, "activity_fact_evidence_invalid",
       "completed turn trusted fact evidence is incomplete"},
      {"not a set", [](Json& r, const TrustedFactSet&) { r["trustedFactSet"]["extra"] = 1; },
       Projection::canonical, "data_corrupt",
       "persisted completed_turn.result has an unsupported value"},
      {"projection missing", [](Json&, const TrustedFactSet&) {}, Projection::missing,
       "activity_fact_evidence_missing", "completed turn trusted fact projection is missing"},
      {"projection digest differs", [](Json&, const TrustedFactSet&) {}, Projection::other_digest,
       "activity_fact_evidence_invalid",
       "completed turn trusted fact projection differs from its receipt chain"},
      {"projection of another set", [](Json&, const TrustedFactSet&) {}, Projection::other_set,
       "activity_fact_evidence_invalid",
       "completed turn trusted fact projection differs from its receipt chain"},
      {"prompt no longer the fact's source",
       [](Json& r, const TrustedFactSet&) { r["userMessage"]["content"] = "What is my tax?"; },
       Projection::canonical, "activity_fact_source_invalid",
       "trusted fact no longer matches its exact source evidence"},
  };
  for (const Case& c : cases) {
    const std::string turn_id = "turn_" + op("t");
    const TrustedFactSet set = prompt_set(chat, turn_id);
    const Json result = changed_result(turn_id, chat, [&](Json& r) { c.change(r, set); });
    auto committed = commit_completed_turn_with_fact_set(
        store(), turn_id, chat, std::string(64, 'd'), result, std::nullopt);
    ASSERT_TRUE(committed.has_value()) << c.name << ": " << committed.error().text();
    const Json written = foundation::write_json_value(set);
    switch (c.projection) {
      case Projection::canonical:
        store_canonical_projection(set);
        break;
      case Projection::record_order:
        insert_trusted_fact_set_row(store(), set, foundation::write_compact_json(written),
                                    *set.digest());
        break;
      case Projection::missing:
        break;
      case Projection::other_digest:
        insert_trusted_fact_set_row(store(), set, foundation::canonical_json_string(written),
                                    std::string(64, 'a'));
        break;
      case Projection::other_set: {  // under the digest of the result's set
        const TrustedFactSet other = prompt_set(chat, turn_id, "What is my tax?");
        insert_trusted_fact_set_row(
            store(), other, foundation::canonical_json_string(foundation::write_json_value(other)),
            *set.digest());
        break;
      }
    }
    auto verified = verify(turn_id, chat, FactSourceChecking::on);
    if (c.code.empty()) {
      ASSERT_TRUE(verified.has_value()) << c.name << ": " << verified.error().text();
      EXPECT_EQ(verified->receipt_count, 3u) << c.name;
      EXPECT_EQ(verified->evidence_digest, committed->result_digest) << c.name;
    } else {
      ASSERT_FALSE(verified.has_value()) << c.name;
      EXPECT_EQ(verified.error().code, c.code) << c.name;
      EXPECT_EQ(verified.error().diagnostic, c.diagnostic) << c.name;
    }
  }
}

TEST_F(ConversationFactEvidenceTest, FactSourcesAreCheckedOnlyWhenAsked) {
  const std::string chat = new_chat().id;
  const std::string turn_id = "turn_" + op("t");
  const TrustedFactSet set = prompt_set(chat, turn_id);
  const Json result = changed_result(
      turn_id, chat, [](Json& r) { r["userMessage"]["content"] = "Something else"; });
  ASSERT_TRUE(commit_completed_turn_with_fact_set(store(), turn_id, chat, std::string(64, 'd'),
                                                  result, std::nullopt)
                  .has_value());
  store_canonical_projection(set);
  EXPECT_TRUE(verify(turn_id, chat, FactSourceChecking::off).has_value());
  auto checked = verify(turn_id, chat, FactSourceChecking::on);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().code, "activity_fact_source_invalid");
}

// A changed value in the stored result or its fact set projection shows the turn as
// recovery_required; white space and key order do not.
TEST_F(ConversationFactEvidenceTest, ActivityListReverifiesTheStoredFactSet) {
  struct Case {
    std::string name;
    std::string table, column, rewrite;  // rewrite: an SQL expression over the column
    ActivityState shown;
  };
  const Case cases[] = {
      {"result white space", "completed_turns", "result_json",
       "replace(result_json, ',\"', ', \"')", ActivityState::completed},
      {"result fact set time changed", "completed_turns", "result_json",
       "replace(result_json, '1700000000000', '1700000000001')", ActivityState::recovery_required},
      {"projection white space", "trusted_fact_sets", "fact_set_json",
       "replace(fact_set_json, ',\"', ', \"')", ActivityState::completed},
      {"projection time changed", "trusted_fact_sets", "fact_set_json",
       "replace(fact_set_json, '1700000000000', '1700000000001')",
       ActivityState::recovery_required},
  };
  for (const Case& c : cases) {
    const std::string chat = new_chat().id;
    const std::string turn_id = "turn_" + op("t");
    ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat).has_value());
    for (ActivityState state : {ActivityState::routing, ActivityState::verifying}) {
      ASSERT_TRUE(transition_chat_activity(store(), turn_id, chat, state, std::nullopt));
    }
    const TrustedFactSet set = prompt_set(chat, turn_id);
    ASSERT_TRUE(commit_completed_turn_with_fact_set(store(), turn_id, chat, std::string(64, 'd'),
                                                    changed_result(turn_id, chat, [](Json&) {}),
                                                    set)
                    .has_value());
    auto completed = complete_chat_activity_from_persisted_turn(store(), turn_id, chat);
    ASSERT_TRUE(completed.has_value()) << c.name << ": " << completed.error().text();

    const std::string key = c.table == "completed_turns" ? "turn_id" : "origin_turn_id";
    const std::string where = " WHERE " + key + "='" + turn_id + "'";
    const auto before = scalar("SELECT " + c.column + " FROM " + c.table + where);
    exec("UPDATE " + c.table + " SET " + c.column + "=" + c.rewrite + where);
    EXPECT_NE(scalar("SELECT " + c.column + " FROM " + c.table + where), before) << c.name;

    auto records = list_chat_activity_records(store());
    ASSERT_TRUE(records.has_value()) << c.name << ": " << records.error().text();
    auto entry = std::ranges::find(*records, std::optional<std::string>(chat),
                                   &activity::ActivityRecord::session_id);
    ASSERT_NE(entry, records->end()) << c.name;
    EXPECT_EQ(entry->state, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::evidence
