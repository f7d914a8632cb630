#include "data/store/conversation_evidence.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"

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

// The member `key` of an object, or null when absent or when `value` is not an object.
const Json& at(const Json& value, std::string_view key) {
  static const Json kNull;
  if (!value.is_object()) return kNull;
  auto found = value.find(key);
  return found == value.end() ? kNull : *found;
}

bool text_equals(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

bool blank_text(const Json& value) {
  return !value.is_string() ||
         foundation::trim_white_space(value.get_ref<const std::string&>()).empty();
}

struct StoredTurn {
  std::string session_id;
  std::string result_json;
  std::string result_digest;
};

Check check_identity(const Json& result, std::string_view turn_id, std::string_view session_id) {
  const Json& user = at(result, "userMessage");
  const Json& routing = at(result, "routingReceipt");
  const bool bound =
      text_equals(at(result, "turnId"), turn_id) &&
      text_equals(at(user, "sessionId"), session_id) && text_equals(at(user, "turnId"), turn_id) &&
      text_equals(at(routing, "turnId"), turn_id) && !blank_text(at(routing, "receiptId"));
  if (!bound) return fail(kInvalid, "persisted turn does not match its native routing receipt");
  return {};
}

Check check_fact_projection(Connection& connection, const Json& result, std::string_view turn_id,
                            std::string_view session_id) {
  const Json& set = at(result, "trustedFactSet");
  const Json& digest = at(result, "trustedFactSetDigest");
  if (set.is_null() && digest.is_null()) {
    const Json& version = at(result, "schemaVersion");
    const bool current = version.is_number_integer() && version.get<std::int64_t>() >= 6;
    if (current && text_equals(at(result, "status"), "completed")) {
      return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
    }
    return {};
  }
  if (set.is_null() || !digest.is_string()) {
    return fail(kFactInvalid, "completed turn trusted fact evidence is incomplete");
  }
  if (!text_equals(at(set, "sessionId"), session_id) ||
      !text_equals(at(set, "originTurnId"), turn_id)) {
    return fail(kFactInvalid, "completed turn trusted fact identity or digest did not verify");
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
  auto parsed = decode_json<Json>(stored->json, "trusted_fact_set", "fact_set");
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!foundation::json_equal(*parsed, set) || !text_equals(digest, stored->digest)) {
    return fail(kFactInvalid,
                "completed turn trusted fact projection differs from its receipt chain");
  }
  return {};
}

// Checks every native receipt against the turn and its decision; counts the successful ones.
std::expected<std::uint64_t, NativeDataError> check_native_receipts(const Json& result,
                                                                    std::string_view turn_id,
                                                                    const Json& decision_digest) {
  const Json& receipts = at(result, "nativeReceipts");
  std::uint64_t successful = 0;
  if (receipts.is_null()) return successful;
  if (!receipts.is_array())
    return std::unexpected(NativeDataError::corrupt("completed_turn", "result"));
  for (const Json& receipt : receipts) {
    const Json& effect = at(receipt, "effectDigest");
    const bool bound = !blank_text(at(receipt, "receiptId")) &&
                       text_equals(at(receipt, "turnId"), turn_id) && decision_digest.is_string() &&
                       at(receipt, "decisionDigest") == decision_digest && effect.is_string() &&
                       effect.get_ref<const std::string&>().size() == 64;
    if (!bound) return fail(kInvalid, "native receipt is not bound to the completed turn decision");
    const bool success = text_equals(at(receipt, "status"), "success");
    const Json& version = at(receipt, "schemaVersion");
    if (success && version.is_number_integer() && version.get<std::int64_t>() >= 3 &&
        !at(receipt, "expectationDigest").is_string()) {
      return fail("activity_postcondition_evidence_invalid",
                  "successful native receipt has no semantic expectation digest");
    }
    if (success) ++successful;
  }
  return successful;
}

Check check_assistant_message(const Json& result, std::string_view turn_id,
                              std::string_view session_id) {
  const Json& message = at(result, "assistantMessage");
  if (message.is_null()) {
    if (text_equals(at(result, "status"), "clarification_required") &&
        text_equals(at(at(result, "routingReceipt"), "disposition"), "clarification_required")) {
      return {};
    }
    return fail(kInvalid,
                "a completed turn without an assistant result is not a native clarification");
  }
  if (!text_equals(at(message, "sessionId"), session_id) ||
      !text_equals(at(message, "turnId"), turn_id)) {
    return fail(kInvalid, "assistant result is not bound to the completed turn");
  }
  const Json& metadata = at(message, "metadata");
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
    if (!foundation::json_equal(at(evidence, key), at(result, key))) {
      return fail(kInvalid, "assistant turn evidence differs from the persisted receipt chain");
    }
  }
  return {};
}

}  // namespace

Verified validated_persisted_chat_evidence_with_connection(Connection& connection,
                                                           std::string_view turn_id,
                                                           std::string_view session_id) {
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
  if (auto facts = check_fact_projection(connection, *result, turn_id, session_id); !facts) {
    return std::unexpected(std::move(facts.error()));
  }
  auto successful =
      check_native_receipts(*result, turn_id, at(at(*result, "routingReceipt"), "decisionDigest"));
  if (!successful) return std::unexpected(std::move(successful.error()));
  if (auto assistant = check_assistant_message(*result, turn_id, session_id); !assistant) {
    return std::unexpected(std::move(assistant.error()));
  }
  const std::uint64_t count =
      1 + *successful + (at(*result, "contentModelReceipt").is_null() ? 0 : 1);
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    return fail(kInvalid, "receipt count exceeds the activity projection limit");
  }
  return VerifiedEvidence{static_cast<std::uint32_t>(count), std::move(row->result_digest)};
}

}  // namespace vask::data::store
