// A chat turn's activity in a store opened with the evidence check: it becomes completed only when
// the committed chain verifies, and the activity list checks every completed turn again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/trusted_fact_fixture.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/evidence/evidence_store_fixture.hpp"
#include "turns/evidence/turn_evidence_fixture.hpp"

namespace vask::turns::evidence {
namespace {

using activity::ActivityState;
using data::ChatSessionRecord;
using data::NativeDataError;
using data::store::activity_id;
using data::store::begin_chat_activity;
using data::store::commit_accepted_turn_routing;
using data::store::commit_completed_turn_with_fact_set;
using data::store::complete_chat_activity_from_persisted_turn;
using data::store::CompletedTurnRecord;
using data::store::DataStore;
using data::store::list_chat_activity_records;
using data::store::transition_chat_activity;
using foundation::Json;
using testing::EvidenceStoreTest;

const std::string kRequestDigest(64, 'd');

// A completed result whose evidence chain holds: one successful and one failed native receipt
// and a content model receipt (three receipts with the routing receipt).
Json completed_result(const std::string& turn_id, const std::string& session_id) {
  return turns::to_json_value(testing::verified_turn_result(session_id, turn_id));
}

// Commits `result` with the prompt's fact set, as the turn runtime does.
std::expected<CompletedTurnRecord, NativeDataError> commit_result(const DataStore& store,
                                                                  const std::string& turn_id,
                                                                  const std::string& session_id,
                                                                  const Json& result) {
  return commit_completed_turn_with_fact_set(
      store, turn_id, session_id, kRequestDigest, result,
      data::store::testing::prompt_fact_set(session_id, turn_id));
}

class ChatActivityTest : public EvidenceStoreTest {
 protected:
  static std::string turn() { return "turn_" + op("t"); }

  // Runs a turn to verifying with its result committed.
  static void run_to_verifying(const std::string& turn_id, const std::string& session_id) {
    for (ActivityState state : {ActivityState::routing, ActivityState::verifying}) {
      auto moved = transition_chat_activity(store(), turn_id, session_id, state, std::nullopt);
      ASSERT_TRUE(moved.has_value()) << moved.error().text();
    }
    auto committed =
        commit_result(store(), turn_id, session_id, completed_result(turn_id, session_id));
    ASSERT_TRUE(committed.has_value()) << committed.error().text();
  }

  static std::optional<activity::ActivityRecord> listed(const std::string& session_id) {
    auto records = list_chat_activity_records(store());
    EXPECT_TRUE(records.has_value()) << records.error().text();
    if (!records) return std::nullopt;
    for (const auto& record : *records) {
      if (record.session_id == session_id) return record;
    }
    return std::nullopt;
  }
};

TEST_F(ChatActivityTest, CompletionNeedsVerifiedEvidence) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat.id).has_value());
  auto too_early = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_FALSE(too_early.has_value());
  EXPECT_EQ(too_early.error().diagnostic, "completed turn evidence is not persisted");

  run_to_verifying(turn_id, chat.id);
  auto done = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_TRUE(done.has_value()) << done.error().text();
  EXPECT_EQ(done->state, ActivityState::completed);
  EXPECT_EQ(done->receipt_count, 3u);
  EXPECT_EQ(done->evidence_digest, foundation::digest_json(completed_result(turn_id, chat.id)));
  auto repeated = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text();
  EXPECT_EQ(*repeated, *done);
  auto begun = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_TRUE(begun.has_value()) << begun.error().text();
  EXPECT_EQ(begun->state, ActivityState::completed);
}

TEST_F(ChatActivityTest, EvidenceChecksRefuseABrokenChain) {
  const ChatSessionRecord chat = new_chat();
  using turns::ChatTurnResult;
  using Receipt = execution::receipts::NativeReceipt;
  const auto first_receipt = [](ChatTurnResult& r) -> Receipt& { return r.native_receipts[0]; };
  struct Case {
    std::string name;
    std::function<void(ChatTurnResult&)> change;
    std::string code;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"blank routing receipt", [](ChatTurnResult& r) { r.routing_receipt.receipt_id = "  "; },
       "activity_evidence_invalid", "persisted turn does not match its native routing receipt"},
      {"decision no longer matches its digest",
       [](ChatTurnResult& r) { r.decision.router_model_id = "another-router"; },
       "activity_evidence_invalid", "persisted turn does not match its native routing receipt"},
      {"receipt of another decision",
       [&](ChatTurnResult& r) { first_receipt(r).decision_digest = std::string(64, 'a'); },
       "activity_evidence_invalid", "native receipt is not bound to the completed turn decision"},
      {"receipt evidence digest changed",
       [&](ChatTurnResult& r) { first_receipt(r).evidence_digest = std::string(64, 'a'); },
       "activity_postcondition_evidence_invalid", "receipt evidence digest is invalid"},
      {"successful receipt without expectation digest",
       [&](ChatTurnResult& r) { first_receipt(r).expectation_digest.reset(); },
       "activity_postcondition_evidence_invalid",
       "successful native receipt has no semantic expectation digest"},
      {"evidence differs", [](ChatTurnResult& r) { r.navigation_target = "https://example.com/"; },
       "activity_evidence_invalid",
       "assistant turn evidence differs from the persisted receipt chain"},
      {"evidence plan digest differs",
       [](ChatTurnResult& r) {
         r.assistant_message->metadata["turnEvidence"]["turnPlanDigest"] = std::string(64, '0');
       },
       "activity_plan_evidence_invalid", "the turn plan digest does not match the accepted plan"},
      {"evidence not a record",
       [](ChatTurnResult& r) { r.assistant_message->metadata["turnEvidence"] = "evidence"; },
       "data_corrupt", "persisted chat_message.turnEvidence has an unsupported value"},
      {"no evidence", [](ChatTurnResult& r) { r.assistant_message->metadata = Json::object(); },
       "activity_evidence_missing", "assistant result has no persisted turn evidence"},
      {"no answer", [](ChatTurnResult& r) { r.assistant_message.reset(); },
       "activity_evidence_invalid",
       "a completed turn without an assistant result is not a native clarification"},
  };
  for (const Case& c : cases) {
    const std::string turn_id = turn();
    ChatTurnResult result = testing::verified_turn_result(chat.id, turn_id);
    c.change(result);
    auto committed = commit_result(store(), turn_id, chat.id, turns::to_json_value(result));
    ASSERT_TRUE(committed.has_value()) << c.name << ": " << committed.error().text();
    auto verified = verify(turn_id, chat.id);
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_EQ(verified.error().code, c.code) << c.name;
    EXPECT_EQ(verified.error().diagnostic, c.diagnostic) << c.name;
  }
}

TEST_F(ChatActivityTest, LegacyReceiptsAndResultsNeedLessEvidence) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  turns::ChatTurnResult result = testing::verified_turn_result(chat.id, turn_id);
  result.native_receipts[0].schema_version = 2;
  result.native_receipts[0].expectation_digest.reset();
  Json evidence = result.assistant_message->metadata["turnEvidence"];
  evidence["nativeReceipts"][0] = execution::receipts::receipt_json(result.native_receipts[0]);
  result.assistant_message->metadata["turnEvidence"] = evidence;
  ASSERT_TRUE(commit_result(store(), turn_id, chat.id, turns::to_json_value(result)).has_value());
  auto verified = verify(turn_id, chat.id);
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_EQ(verified->receipt_count, 3u);
}

TEST_F(ChatActivityTest, AClarificationVerifiesWithItsRoutingReceiptAlone) {
  const ChatSessionRecord chat = new_chat();
  using routing::RoutingDisposition;
  for (RoutingDisposition disposition :
       {RoutingDisposition::clarification_required, RoutingDisposition::accepted}) {
    const std::string turn_id = turn();
    const turns::ChatTurnResult verified = testing::verified_turn_result(chat.id, turn_id);
    routing::RouterReceipt receipt = verified.routing_receipt;
    receipt.disposition = disposition;
    const Json clarification = turns::to_json_value(
        turns::clarification_result(verified.user_message, verified.decision, receipt));
    ASSERT_TRUE(commit_completed_turn_with_fact_set(store(), turn_id, chat.id, kRequestDigest,
                                                    clarification, std::nullopt)
                    .has_value());
    auto checked = verify(turn_id, chat.id);
    if (disposition == RoutingDisposition::clarification_required) {
      ASSERT_TRUE(checked.has_value()) << checked.error().text();
      EXPECT_EQ(checked->receipt_count, 1u);
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().diagnostic,
                "a completed turn without an assistant result is not a native clarification");
    }
  }
}

TEST_F(ChatActivityTest, ListReverifiesStoredResults) {
  using turns::ChatTurnResult;
  struct Case {
    std::string name;
    std::string rewrite;                          // SQL expression over result_json
    std::function<void(ChatTurnResult&)> change;  // stored with a matching digest
    ActivityState shown;
  };
  const Case cases[] = {
      {"untouched", "", nullptr, ActivityState::completed},
      {"white space", "replace(result_json, ',\"', ', \"')", nullptr, ActivityState::completed},
      {"key order", "", [](ChatTurnResult&) {}, ActivityState::completed},
      {"value changed", "replace(result_json, 'It is running.', 'It is stopped.')", nullptr,
       ActivityState::recovery_required},
      {"receipt evidence digest changed", "",
       [](ChatTurnResult& r) { r.native_receipts[0].evidence_digest = std::string(64, 'a'); },
       ActivityState::recovery_required},
      {"decision no longer matches", "",
       [](ChatTurnResult& r) { r.decision.router_model_id = "another-router"; },
       ActivityState::recovery_required},
  };
  for (const Case& c : cases) {
    const ChatSessionRecord chat = new_chat();
    const std::string turn_id = turn();
    ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat.id).has_value());
    run_to_verifying(turn_id, chat.id);
    ASSERT_TRUE(complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id).has_value());
    const std::string where = " WHERE turn_id='" + turn_id + "'";
    const auto before = scalar("SELECT result_json FROM completed_turns" + where);
    if (!c.rewrite.empty()) {
      exec("UPDATE completed_turns SET result_json=" + c.rewrite + where);
    } else if (c.change) {  // written in record order, not canonical order
      ChatTurnResult result = testing::verified_turn_result(chat.id, turn_id);
      c.change(result);
      const Json value = turns::to_json_value(result);
      exec("UPDATE completed_turns SET result_json='" + foundation::write_compact_json(value) +
           "', result_digest='" + foundation::digest_json(value) + "'" + where);
    }
    if (!c.rewrite.empty() || c.change) {
      EXPECT_NE(scalar("SELECT result_json FROM completed_turns" + where), before) << c.name;
    }
    auto entry = listed(chat.id);
    ASSERT_TRUE(entry.has_value()) << c.name;
    EXPECT_EQ(entry->state, c.shown) << c.name;
    if (c.shown == ActivityState::recovery_required) {
      EXPECT_EQ(entry->receipt_count, 0u);
      EXPECT_FALSE(entry->evidence_digest.has_value());
      EXPECT_EQ(scalar("SELECT state FROM activity_records" + where), "completed");
    } else {
      EXPECT_EQ(entry->receipt_count, 3u) << c.name;
    }
  }
}

TEST_F(ChatActivityTest, ListDerivesCommittedAndRoutedTurns) {
  const ChatSessionRecord committed_chat = new_chat();
  const std::string committed_turn = turn();
  ASSERT_TRUE(begin_chat_activity(store(), committed_turn, committed_chat.id).has_value());
  run_to_verifying(committed_turn, committed_chat.id);
  auto crashed = listed(committed_chat.id);
  ASSERT_TRUE(crashed.has_value());
  EXPECT_EQ(crashed->state, ActivityState::completed);

  const ChatSessionRecord orphan_chat = new_chat();
  const std::string orphan_turn = turn();
  ASSERT_TRUE(commit_result(store(), orphan_turn, orphan_chat.id,
                            completed_result(orphan_turn, orphan_chat.id))
                  .has_value());
  auto orphan = listed(orphan_chat.id);
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->activity_id, activity_id("chat", orphan_turn));
  EXPECT_EQ(orphan->state, ActivityState::completed);

  const ChatSessionRecord routed_chat = new_chat();
  const std::string routed_turn = turn();
  ASSERT_TRUE(begin_chat_activity(store(), routed_turn, routed_chat.id).has_value());
  ASSERT_TRUE(transition_chat_activity(store(), routed_turn, routed_chat.id, ActivityState::routing,
                                       std::nullopt)
                  .has_value());
  ASSERT_TRUE(commit_accepted_turn_routing(store(), routed_turn, routed_chat.id, kRequestDigest,
                                           Json{{"route", "local"}})
                  .has_value());
  auto routed = listed(routed_chat.id);
  ASSERT_TRUE(routed.has_value());
  EXPECT_EQ(routed->state, ActivityState::running);
}

}  // namespace
}  // namespace vask::turns::evidence
