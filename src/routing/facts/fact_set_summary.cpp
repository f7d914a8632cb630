#include "routing/facts/fact_set_summary.hpp"

#include "data/decode_json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::routing::facts {
namespace {

constexpr std::string_view kEntityKind = "trusted_fact_set";
constexpr std::string_view kField = "fact_set";

}  // namespace

std::expected<launch::SanitizedFactSetSummary, data::NativeDataError> summarize_stored_fact_set(
    std::string_view fact_set_json, std::string_view stored_digest) {
  auto parsed = data::decode_json<foundation::Json>(fact_set_json, kEntityKind, kField);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const auto set = foundation::read_json_value<TrustedFactSet>(*parsed);
  if (!set) return std::unexpected(data::NativeDataError::corrupt(kEntityKind, kField));

  FactResult<std::string> digest = set->digest();
  if (!digest) {
    return std::unexpected(
        data::NativeDataError::make(kDataInvalidTrustedFacts, digest.error().message()));
  }
  if (*digest != stored_digest) {
    return std::unexpected(data::NativeDataError::make(
        kDataInvalidTrustedFacts, "trusted fact set digest failed diagnostic reopening"));
  }

  launch::SanitizedFactSetSummary summary;
  summary.fact_set_digest = std::move(*digest);
  summary.fact_count = set->facts.size();
  for (const TrustedFact& fact : set->facts) {
    ++summary.value_type_counts[std::string(fact.value.type_name())];
    ++summary.source_kind_counts[std::string(foundation::enum_text(fact.provenance.source_kind))];
    ++summary.verification_counts[std::string(
        foundation::enum_text(fact.provenance.verification_status))];
    if (fact.provenance.prompt_span) ++summary.prompt_span_count;
  }
  return summary;
}

}  // namespace vask::routing::facts
