#include "data/store/facts/trusted_fact_store.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/json.hpp"

namespace vask::data::store {

namespace {

using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
using Facts = std::expected<std::vector<TrustedFact>, NativeDataError>;

constexpr std::int64_t kRecentSetLimit = 12;
// Two full sets, so that one full set never hides every older one.
constexpr std::size_t kRecentFactLimit = 2 * routing::facts::kMaxTrustedFacts;
constexpr std::uint64_t kMaxSetTextBytes = 65536;
constexpr std::uint64_t kMaxTotalTextBytes = 786432;

constexpr std::string_view kRecentSetsQuery =
    "SELECT fact_set_json,fact_set_digest FROM trusted_fact_sets WHERE session_id=?1 "
    "ORDER BY created_at_ms DESC, fact_set_id DESC LIMIT ?2";

std::unexpected<NativeDataError> set_invalid(std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(kTrustedFactSetInvalid, diagnostic));
}

// A stored set that reads, passes its own rules and hashes to its stored digest.
std::expected<TrustedFactSet, NativeDataError> verified_stored_set(std::string_view json,
                                                                   std::string_view digest) {
  auto set = read_stored_fact_set(json);
  if (!set) return std::unexpected(std::move(set.error()));
  if (auto valid = set->validate(); !valid) return set_invalid(valid.error().message());
  auto recomputed = set->digest();
  if (!recomputed) return set_invalid(recomputed.error().message());
  if (*recomputed != digest) return set_invalid("trusted fact set digest did not verify");
  return std::move(*set);
}

struct StoredSet {
  std::string json;
  std::string digest;
};

SqlResult<StoredSet> stored_set(const Statement& row) {
  return read_record<StoredSet>(row, &StoredSet::json, &StoredSet::digest);
}

Facts recent_facts(Connection& connection, std::string_view session_id) {
  SqlResult<Statement> statement = connection.prepare(kRecentSetsQuery);
  if (!statement) return std::unexpected(statement.error().storage());
  if (SqlStatus bound = statement->bind_all(session_id, kRecentSetLimit); !bound) {
    return std::unexpected(bound.error().storage());
  }
  std::vector<TrustedFact> facts;
  std::uint64_t total_bytes = 0;
  for (;;) {
    SqlResult<bool> has_row = statement->step();
    if (!has_row) return std::unexpected(has_row.error().storage());
    if (!*has_row) return facts;
    auto row = stored_set(*statement);
    if (!row) return std::unexpected(row.error().storage());
    const std::uint64_t bytes = row->json.size();
    total_bytes = bytes > std::numeric_limits<std::uint64_t>::max() - total_bytes
                      ? std::numeric_limits<std::uint64_t>::max()
                      : total_bytes + bytes;
    if (bytes > kMaxSetTextBytes || total_bytes > kMaxTotalTextBytes) return facts;
    auto set = verified_stored_set(row->json, row->digest);
    if (!set) return std::unexpected(std::move(set.error()));
    for (TrustedFact& fact : set->facts) {
      if (facts.size() == kRecentFactLimit) return facts;
      facts.push_back(std::move(fact));
    }
  }
}

}  // namespace

std::expected<TrustedFactSet, NativeDataError> read_stored_fact_set(
    std::string_view fact_set_json) {
  auto value = decode_json<foundation::Json>(fact_set_json, "trusted_fact_set", "fact_set");
  if (!value) return std::unexpected(std::move(value.error()));
  auto set = foundation::read_json_value<TrustedFactSet>(*value);
  if (!set) return std::unexpected(NativeDataError::corrupt("trusted_fact_set", "fact_set"));
  return std::move(*set);
}

Facts load_recent_trusted_facts(const DataStore& store, std::string_view session_id) {
  return with_connection(
      store, [&](Connection& connection) { return recent_facts(connection, session_id); });
}

Facts resolve_trusted_fact_refs(const DataStore& store, std::string_view session_id,
                                std::span<const std::string> fact_ids) {
  if (fact_ids.empty()) return std::vector<TrustedFact>();
  auto recent = load_recent_trusted_facts(store, session_id);
  if (!recent) return std::unexpected(std::move(recent.error()));
  std::vector<TrustedFact> resolved;
  for (const std::string& fact_id : fact_ids) {
    for (const TrustedFact& fact : *recent) {
      if (fact.fact_id == fact_id) {
        resolved.push_back(fact);
        break;
      }
    }
  }
  if (resolved.size() < fact_ids.size()) {
    return std::unexpected(
        NativeDataError::make(kTrustedFactReferenceMissing,
                              "one or more accepted trusted fact references are unavailable"));
  }
  return resolved;
}

std::expected<std::optional<TrustedFactSet>, NativeDataError> load_trusted_fact_set_for_turn(
    const DataStore& store, std::string_view turn_id) {
  using Loaded = std::expected<std::optional<TrustedFactSet>, NativeDataError>;
  return with_connection(store, [&](Connection& connection) -> Loaded {
    auto row = query_single_row(connection,
                                "SELECT fact_set_json,fact_set_digest FROM trusted_fact_sets "
                                "WHERE origin_turn_id=?1",
                                stored_set, turn_id);
    if (!row) {
      if (row.error().kind == SqlErrorKind::no_row) return std::optional<TrustedFactSet>();
      return std::unexpected(row.error().storage());
    }
    auto set = verified_stored_set(row->json, row->digest);
    if (!set) return std::unexpected(std::move(set.error()));
    return std::optional<TrustedFactSet>(std::move(*set));
  });
}

}  // namespace vask::data::store
