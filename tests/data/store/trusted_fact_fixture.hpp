// Trusted fact sets for store tests: the set of a turn's prompt, and a row written straight into
// trusted_fact_sets, past the store's own checks, so that a test can store any text and digest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/connection.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::data::store::testing {

inline constexpr std::string_view kTurnPrompt = "Hello there";

// The set of `turn_id` in `session_id` with the one verified fact of the prompt kTurnPrompt.
inline routing::facts::TrustedFactSet prompt_fact_set(const std::string& session_id,
                                                      const std::string& turn_id) {
  auto fact = routing::facts::TrustedFact::verified_user_prompt(turn_id, kTurnPrompt);
  EXPECT_TRUE(fact.has_value());
  auto set = routing::facts::TrustedFactSet::make(session_id, turn_id, 1700000000000, {*fact});
  EXPECT_TRUE(set.has_value());
  return *set;
}

// Stores `json` and `digest` as the row of `set`, whose turn must be committed already.
inline void insert_trusted_fact_set_row(const DataStore& store,
                                        const routing::facts::TrustedFactSet& set,
                                        const std::string& json, const std::string& digest) {
  using Inserted = std::expected<void, NativeDataError>;
  Inserted inserted = with_connection(store, [&](Connection& connection) -> Inserted {
    auto insert = connection.prepare(
        "INSERT INTO trusted_fact_sets(fact_set_id,session_id,origin_turn_id,fact_set_json,"
        "fact_set_digest,created_at_ms) VALUES(?1,?2,?3,?4,?5,?6)");
    if (!insert) return std::unexpected(insert.error().storage());
    auto ran = insert->bind_all(set.fact_set_id, set.session_id, set.origin_turn_id, json, digest,
                                static_cast<std::int64_t>(set.created_at_ms));
    if (ran) ran = insert->execute();
    if (!ran) return std::unexpected(ran.error().storage());
    return {};
  });
  ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
}

}  // namespace vask::data::store::testing
