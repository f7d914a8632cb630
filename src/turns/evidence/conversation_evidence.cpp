#include "turns/evidence/conversation_evidence.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/facts/trusted_fact_store.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/decision_validation.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "turns/evidence/fact_source_verification.hpp"
#include "turns/persisted_turn_evidence.hpp"

namespace vask::turns::evidence {

namespace {

using data::NativeDataError;
using data::store::Connection;
using data::store::SqlErrorKind;
using data::store::SqlResult;
using data::store::Statement;
using data::store::VerifiedEvidence;
using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using foundation::Json;
using turns::ChatTurnResult;
using Verified = std::expected<VerifiedEvidence, NativeDataError>;
using Check = std::expected<void, NativeDataError>;

constexpr std::string_view kMissing = "activity_evidence_missing";
constexpr std::string_view kInvalid = "activity_evidence_invalid";
constexpr std::string_view kFactInvalid = "activity_fact_evidence_invalid";
constexpr std::string_view kUnrouted = "persisted turn does not match its native routing receipt";

std::unexpected<NativeDataError> fail(std::string_view code, std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(code, diagnostic));
}

bool blank(std::string_view text) { return foundation::trim_white_space(text).empty(); }

struct StoredTurn {
  std::string session_id;
  std::string result_json;
  std::string result_digest;
};

Check check_identity(const ChatTurnResult& result, std::string_view turn_id,
                     std::string_view session_id) {
  const bool bound = result.turn_id == turn_id && result.user_message.session_id == session_id &&
                     result.user_message.turn_id == turn_id &&
                     result.routing_receipt.turn_id == turn_id &&
                     !blank(result.routing_receipt.receipt_id);
  if (!bound) return fail(kInvalid, kUnrouted);
  auto decision_digest = routing::turn_decision_digest(result.decision);
  if (!decision_digest) return fail(kInvalid, "turn decision digest could not be verified");
  if (*decision_digest != result.routing_receipt.decision_digest) return fail(kInvalid, kUnrouted);
  return {};
}

Check check_fact_evidence(Connection& connection, const ChatTurnResult& result,
                          const Json& result_value, std::string_view turn_id,
                          std::string_view session_id, FactSourceChecking fact_sources) {
  const auto& set = result.trusted_fact_set;
  const auto& digest = result.trusted_fact_set_digest;
  if (!set && !digest) {
    if (result.schema_version >= 6 && result.status == turns::ChatTurnStatus::completed) {
      return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
    }
    return {};
  }
  if (!set || !digest) {
    return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
  }
  if (auto valid = set->validate(); !valid) return fail(kFactInvalid, valid.error().message());
  constexpr std::string_view kUnbound =
      "completed turn trusted fact identity or digest did not verify";
  if (set->session_id != session_id || set->origin_turn_id != turn_id) {
    return fail(kFactInvalid, kUnbound);
  }
  auto recomputed = set->digest();
  if (!recomputed) return fail(kFactInvalid, recomputed.error().message());
  if (*digest != *recomputed) return fail(kFactInvalid, kUnbound);
  if (fact_sources == FactSourceChecking::on) {
    if (auto sourced = validate_trusted_fact_sources(result_value, *set); !sourced) {
      return std::unexpected(std::move(sourced.error()));
    }
  }
  struct Projection {
    std::string json;
    std::string digest;
  };
  auto stored = data::store::query_single_row(
      connection,
      "SELECT fact_set_json,fact_set_digest FROM trusted_fact_sets "
      "WHERE origin_turn_id=?1 AND session_id=?2",
      [](const Statement& row) -> SqlResult<Projection> {
        auto json = row.column_text(0);
        if (!json) return std::unexpected(std::move(json.error()));
        auto stored_digest = row.column_text(1);
        if (!stored_digest) return std::unexpected(std::move(stored_digest.error()));
        return Projection{std::move(*json), std::move(*stored_digest)};
      },
      turn_id, session_id);
  if (!stored) {
    if (stored.error().kind == SqlErrorKind::no_row) {
      return fail("activity_fact_evidence_missing",
                  "completed turn trusted fact projection is missing");
    }
    return std::unexpected(stored.error().storage());
  }
  auto projected = data::store::read_stored_fact_set(stored->json);
  if (!projected) return std::unexpected(std::move(projected.error()));
  if (*projected != *set || stored->digest != *recomputed) {
    return fail(kFactInvalid,
                "completed turn trusted fact projection differs from its receipt chain");
  }
  return {};
}

// The turn's assistant message with its evidence, or a clarification that has neither.
Check check_assistant_message(const ChatTurnResult& result, std::string_view turn_id,
                              std::string_view session_id) {
  if (!result.assistant_message) {
    if (result.status == turns::ChatTurnStatus::clarification_required &&
        result.routing_receipt.disposition == routing::RoutingDisposition::clarification_required) {
      return {};
    }
    return fail(kInvalid,
                "a completed turn without an assistant result is not a native clarification");
  }
  const data::ChatMessageRecord& message = *result.assistant_message;
  if (message.session_id != session_id || message.turn_id != turn_id) {
    return fail(kInvalid, "assistant result is not bound to the completed turn");
  }
  if (!message.metadata.is_object() || !message.metadata.contains("turnEvidence")) {
    return fail(kMissing, "assistant result has no persisted turn evidence");
  }
  auto evidence = turns::read_persisted_turn_evidence(message.metadata.at("turnEvidence"));
  if (!evidence) return std::unexpected(NativeDataError::corrupt("chat_message", "turnEvidence"));
  if (auto plan = turns::validate_turn_plan_evidence(*evidence); !plan) {
    return fail("activity_plan_evidence_invalid", plan.error());
  }
  if (auto facts = turns::validate_trusted_fact_evidence(*evidence); !facts) {
    return fail(kFactInvalid, facts.error());
  }
  const bool same = evidence->status == result.status && evidence->decision == result.decision &&
                    evidence->turn_plan == result.turn_plan &&
                    evidence->turn_plan_digest == result.turn_plan_digest &&
                    evidence->trusted_fact_set == result.trusted_fact_set &&
                    evidence->trusted_fact_set_digest == result.trusted_fact_set_digest &&
                    evidence->routing_receipt == result.routing_receipt &&
                    evidence->content_model_receipt == result.content_model_receipt &&
                    evidence->native_receipts == result.native_receipts &&
                    evidence->public_sources == result.public_sources &&
                    evidence->visible_browser_session == result.visible_browser_session &&
                    evidence->navigation_target == result.navigation_target;
  if (!same)
    return fail(kInvalid, "assistant turn evidence differs from the persisted receipt chain");
  return {};
}

}  // namespace

Check validate_native_receipt(const NativeReceipt& receipt, std::string_view turn_id,
                              std::string_view decision_digest) {
  if (blank(receipt.receipt_id) || receipt.turn_id != turn_id ||
      receipt.decision_digest != decision_digest || receipt.effect_digest.size() != 64) {
    return fail(kInvalid, "native receipt is not bound to the completed turn decision");
  }
  if (receipt.schema_version < 3 || receipt.status != NativeReceiptStatus::success) return {};
  constexpr std::string_view kPostcondition = "activity_postcondition_evidence_invalid";
  if (!receipt.expectation_digest) {
    return fail(kPostcondition, "successful native receipt has no semantic expectation digest");
  }
  if (auto intact = execution::postconditions::validate_semantic_integrity(
          receipt, *receipt.expectation_digest);
      !intact) {
    return fail(kPostcondition, intact.error());
  }
  return {};
}

Verified validated_persisted_chat_evidence_with_connection(Connection& connection,
                                                           std::string_view turn_id,
                                                           std::string_view session_id,
                                                           FactSourceChecking fact_sources) {
  auto row = data::store::query_single_row(
      connection,
      "SELECT session_id,result_json,result_digest FROM completed_turns WHERE turn_id=?1",
      [](const Statement& r) -> SqlResult<StoredTurn> {
        auto session = r.column_text(0);
        if (!session) return std::unexpected(std::move(session.error()));
        auto json = r.column_text(1);
        if (!json) return std::unexpected(std::move(json.error()));
        auto digest = r.column_text(2);
        if (!digest) return std::unexpected(std::move(digest.error()));
        return StoredTurn{std::move(*session), std::move(*json), std::move(*digest)};
      },
      turn_id);
  if (!row) {
    if (row.error().kind == SqlErrorKind::no_row) {
      return fail(kMissing, "completed turn evidence is not persisted");
    }
    return std::unexpected(row.error().storage());
  }
  auto value = data::decode_json<Json>(row->result_json, "completed_turn", "result");
  if (!value) return std::unexpected(std::move(value.error()));
  if (row->session_id != session_id || foundation::digest_json(*value) != row->result_digest) {
    return fail(kInvalid, "completed turn identity or digest did not verify");
  }
  auto result = turns::read_chat_turn_result(*value);
  if (!result) return std::unexpected(NativeDataError::corrupt("completed_turn", "result"));
  if (auto identity = check_identity(*result, turn_id, session_id); !identity) {
    return std::unexpected(std::move(identity.error()));
  }
  if (auto facts =
          check_fact_evidence(connection, *result, *value, turn_id, session_id, fact_sources);
      !facts) {
    return std::unexpected(std::move(facts.error()));
  }
  std::uint64_t successful = 0;
  for (const NativeReceipt& receipt : result->native_receipts) {
    if (auto bound =
            validate_native_receipt(receipt, turn_id, result->routing_receipt.decision_digest);
        !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    if (receipt.status == NativeReceiptStatus::success) ++successful;
  }
  if (auto assistant = check_assistant_message(*result, turn_id, session_id); !assistant) {
    return std::unexpected(std::move(assistant.error()));
  }
  const std::uint64_t count = 1 + successful + (result->content_model_receipt ? 1 : 0);
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    return fail(kInvalid, "receipt count exceeds the activity projection limit");
  }
  return VerifiedEvidence{static_cast<std::uint32_t>(count), std::move(row->result_digest)};
}

data::store::CompletedTurnVerifier completed_turn_verifier() {
  return [](Connection& connection, std::string_view turn_id, std::string_view session_id) {
    return validated_persisted_chat_evidence_with_connection(connection, turn_id, session_id);
  };
}

}  // namespace vask::turns::evidence
