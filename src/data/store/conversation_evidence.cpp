#include "data/store/conversation_evidence.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/fact_source_verification.hpp"
#include "data/store/json_members.hpp"
#include "data/store/row_mapping.hpp"
#include "data/store/trusted_fact_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::data::store {

namespace {

using foundation::Json;
using Verified = std::expected<VerifiedEvidence, NativeDataError>;
using Check = std::expected<void, NativeDataError>;

constexpr std::string_view kMissing = "activity_evidence_missing";
constexpr std::string_view kInvalid = "activity_evidence_invalid";
constexpr std::string_view kFactInvalid = "activity_fact_evidence_invalid";

std::unexpected<NativeDataError> fail(std::string_view code, std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(code, diagnostic));
}

struct StoredTurn {
  std::string session_id;
  std::string result_json;
  std::string result_digest;
};

Check check_identity(const Json& result, std::string_view turn_id, std::string_view session_id) {
  const Json& user = json_member(result, "userMessage");
  const Json& routing = json_member(result, "routingReceipt");
  const bool bound = json_text_equals(json_member(result, "turnId"), turn_id) &&
                     json_text_equals(json_member(user, "sessionId"), session_id) &&
                     json_text_equals(json_member(user, "turnId"), turn_id) &&
                     json_text_equals(json_member(routing, "turnId"), turn_id) &&
                     !json_blank_text(json_member(routing, "receiptId"));
  if (!bound) return fail(kInvalid, "persisted turn does not match its native routing receipt");
  return {};
}

Check check_fact_evidence(Connection& connection, const Json& result, std::string_view turn_id,
                          std::string_view session_id, FactSourceChecking fact_sources) {
  const Json& set_value = json_member(result, "trustedFactSet");
  const Json& digest = json_member(result, "trustedFactSetDigest");
  if (set_value.is_null() && digest.is_null()) {
    const Json& version = json_member(result, "schemaVersion");
    const bool current = version.is_number_integer() && version.get<std::int64_t>() >= 6;
    if (current && json_text_equals(json_member(result, "status"), "completed")) {
      return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
    }
    return {};
  }
  if (set_value.is_null() || digest.is_null()) {
    return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
  }
  auto set = foundation::read_json_value<routing::facts::TrustedFactSet>(set_value);
  if (!set || !digest.is_string()) {
    return std::unexpected(NativeDataError::corrupt("completed_turn", "result"));
  }
  if (auto valid = set->validate(); !valid) return fail(kFactInvalid, valid.error().message());
  constexpr std::string_view kUnbound =
      "completed turn trusted fact identity or digest did not verify";
  if (set->session_id != session_id || set->origin_turn_id != turn_id) {
    return fail(kFactInvalid, kUnbound);
  }
  auto recomputed = set->digest();
  if (!recomputed) return fail(kFactInvalid, recomputed.error().message());
  if (!json_text_equals(digest, *recomputed)) return fail(kFactInvalid, kUnbound);
  if (fact_sources == FactSourceChecking::on) {
    if (auto sourced = validate_trusted_fact_sources(result, *set); !sourced) {
      return std::unexpected(std::move(sourced.error()));
    }
  }
  struct Projection {
    std::string json;
    std::string digest;
  };
  auto stored = query_single_row(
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
  auto projected = read_stored_fact_set(stored->json);
  if (!projected) return std::unexpected(std::move(projected.error()));
  if (*projected != *set || stored->digest != *recomputed) {
    return fail(kFactInvalid,
                "completed turn trusted fact projection differs from its receipt chain");
  }
  return {};
}

// Checks every native receipt against the turn and its decision; counts the successful ones.
std::expected<std::uint64_t, NativeDataError> check_native_receipts(const Json& result,
                                                                    std::string_view turn_id,
                                                                    const Json& decision_digest) {
  const Json& receipts = json_member(result, "nativeReceipts");
  std::uint64_t successful = 0;
  if (receipts.is_null()) return successful;
  if (!receipts.is_array())
    return std::unexpected(NativeDataError::corrupt("completed_turn", "result"));
  for (const Json& receipt : receipts) {
    const Json& effect = json_member(receipt, "effectDigest");
    const bool bound = !json_blank_text(json_member(receipt, "receiptId")) &&
                       json_text_equals(json_member(receipt, "turnId"), turn_id) &&
                       decision_digest.is_string() &&
                       json_member(receipt, "decisionDigest") == decision_digest &&
                       effect.is_string() && effect.get_ref<const std::string&>().size() == 64;
    if (!bound) return fail(kInvalid, "native receipt is not bound to the completed turn decision");
    const bool success = json_text_equals(json_member(receipt, "status"), "success");
    const Json& version = json_member(receipt, "schemaVersion");
    if (success && version.is_number_integer() && version.get<std::int64_t>() >= 3 &&
        !json_member(receipt, "expectationDigest").is_string()) {
      return fail("activity_postcondition_evidence_invalid",
                  "successful native receipt has no semantic expectation digest");
    }
    if (success) ++successful;
  }
  return successful;
}

Check check_assistant_message(const Json& result, std::string_view turn_id,
                              std::string_view session_id) {
  const Json& message = json_member(result, "assistantMessage");
  if (message.is_null()) {
    if (json_text_equals(json_member(result, "status"), "clarification_required") &&
        json_text_equals(json_member(json_member(result, "routingReceipt"), "disposition"),
                         "clarification_required")) {
      return {};
    }
    return fail(kInvalid,
                "a completed turn without an assistant result is not a native clarification");
  }
  if (!json_text_equals(json_member(message, "sessionId"), session_id) ||
      !json_text_equals(json_member(message, "turnId"), turn_id)) {
    return fail(kInvalid, "assistant result is not bound to the completed turn");
  }
  const Json& metadata = json_member(message, "metadata");
  if (!metadata.is_object() || !metadata.contains("turnEvidence")) {
    return fail(kMissing, "assistant result has no persisted turn evidence");
  }
  const Json& evidence = metadata.at("turnEvidence");
  if (!evidence.is_object()) {
    return std::unexpected(NativeDataError::corrupt("chat_message", "turnEvidence"));
  }
  for (std::string_view key :
       {"status", "decision", "turnPlan", "turnPlanDigest", "trustedFactSet",
        "trustedFactSetDigest", "routingReceipt", "contentModelReceipt", "nativeReceipts",
        "publicSources", "visibleBrowserSession", "navigationTarget"}) {
    if (!foundation::json_equal(json_member(evidence, key), json_member(result, key))) {
      return fail(kInvalid, "assistant turn evidence differs from the persisted receipt chain");
    }
  }
  return {};
}

}  // namespace

Verified validated_persisted_chat_evidence_with_connection(Connection& connection,
                                                           std::string_view turn_id,
                                                           std::string_view session_id,
                                                           FactSourceChecking fact_sources) {
  auto row = query_single_row(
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
  auto result = decode_json<Json>(row->result_json, "completed_turn", "result");
  if (!result) return std::unexpected(std::move(result.error()));
  if (row->session_id != session_id || foundation::digest_json(*result) != row->result_digest) {
    return fail(kInvalid, "completed turn identity or digest did not verify");
  }
  if (!result->is_object()) {
    return std::unexpected(NativeDataError::corrupt("completed_turn", "result"));
  }
  if (auto identity = check_identity(*result, turn_id, session_id); !identity) {
    return std::unexpected(std::move(identity.error()));
  }
  if (auto facts = check_fact_evidence(connection, *result, turn_id, session_id, fact_sources);
      !facts) {
    return std::unexpected(std::move(facts.error()));
  }
  auto successful = check_native_receipts(
      *result, turn_id, json_member(json_member(*result, "routingReceipt"), "decisionDigest"));
  if (!successful) return std::unexpected(std::move(successful.error()));
  if (auto assistant = check_assistant_message(*result, turn_id, session_id); !assistant) {
    return std::unexpected(std::move(assistant.error()));
  }
  const std::uint64_t count =
      1 + *successful + (json_member(*result, "contentModelReceipt").is_null() ? 0 : 1);
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    return fail(kInvalid, "receipt count exceeds the activity projection limit");
  }
  return VerifiedEvidence{static_cast<std::uint32_t>(count), std::move(row->result_digest)};
}

}  // namespace vask::data::store
