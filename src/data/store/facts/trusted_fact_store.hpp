// The trusted fact sets that committed turns left in a chat, read back for later turns. Every set
// is re-verified when it is read (its shape, its own rules and its stored digest), so a later turn
// relies only on facts that still verify. Only reads: each call opens its own connection and
// takes no lock; rows are written by the completed-turn commit.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::data::store {

inline constexpr std::string_view kTrustedFactSetInvalid = "data_trusted_fact_set_invalid";
inline constexpr std::string_view kTrustedFactReferenceMissing =
    "data_trusted_fact_reference_missing";

// Reads a stored `fact_set_json` text as a set without checking its rules. Text that is not JSON
// is "data_corrupt" (trusted_fact_set/fact_set) with the parser's message; JSON that is not a
// set (a key missing, repeated or unknown) is the same code with the standard corrupt message.
std::expected<routing::facts::TrustedFactSet, NativeDataError> read_stored_fact_set(
    std::string_view fact_set_json);

// The facts of the chat's newest sets, newest set first and each set's facts in its own order:
// at most 12 sets and 128 facts (two full sets). Reading stops early, without error, at a stored text over 65,536
// bytes or once the texts read exceed 786,432 bytes. Any set read that fails verification fails
// the whole load: "data_corrupt" as read_stored_fact_set, "data_trusted_fact_set_invalid" with
// the fact error's message or "trusted fact set digest did not verify". An unknown session has
// no facts.
std::expected<std::vector<routing::facts::TrustedFact>, NativeDataError> load_recent_trusted_facts(
    const DataStore& store, std::string_view session_id);

// One fact per id, in the order of `fact_ids`, each the first of the session's recent facts with
// that id (an id given twice resolves twice). An id that is not among the recent facts fails the
// whole call with "data_trusted_fact_reference_missing". No ids: empty, and nothing is read.
std::expected<std::vector<routing::facts::TrustedFact>, NativeDataError> resolve_trusted_fact_refs(
    const DataStore& store, std::string_view session_id, std::span<const std::string> fact_ids);

// The verified set that `turn_id` committed, or none. Errors as load_recent_trusted_facts; no
// size bound applies.
std::expected<std::optional<routing::facts::TrustedFactSet>, NativeDataError>
load_trusted_fact_set_for_turn(const DataStore& store, std::string_view turn_id);

}  // namespace vask::data::store
