// The conversation store of a test suite opened with the evidence check as its completed-turn
// verifier, as the application opens it, and the check run on a connection of that store.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "data/native_data_error.hpp"
#include "data/store/completed_turn_verifier.hpp"
#include "data/store/conversation_fixture.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "turns/evidence/conversation_evidence.hpp"

namespace vask::turns::evidence::testing {

class EvidenceStoreTest : public data::store::testing::ConversationStoreTest {
 public:
  static void SetUpTestSuite() {
    data::store::StoreOptions options;
    options.verify_completed_turn = completed_turn_verifier();
    open_store(std::move(options));
  }

  // The evidence check of `turn_id` in `session_id`, or the connection's error.
  static std::expected<data::store::VerifiedEvidence, data::NativeDataError> verify(
      const std::string& turn_id, const std::string& session_id,
      FactSourceChecking sources = FactSourceChecking::on) {
    return data::store::with_connection(store(), [&](data::store::Connection& connection) {
      return validated_persisted_chat_evidence_with_connection(connection, turn_id, session_id,
                                                               sources);
    });
  }
};

}  // namespace vask::turns::evidence::testing
