#include "routing/facts/trusted_fact_set.hpp"

#include <algorithm>
#include <utility>

#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

}  // namespace

FactResult<std::string> derive_fact_set_id(std::string_view session_id,
                                           std::string_view origin_turn_id,
                                           std::uint64_t created_at_ms,
                                           std::span<const TrustedFact> facts) {
  foundation::Json written_facts = foundation::Json::array();
  for (const TrustedFact& fact : facts) written_facts.push_back(foundation::write_json_value(fact));
  foundation::Json input = foundation::Json::array();
  input.push_back(1);
  input.push_back(std::string(session_id));
  input.push_back(std::string(origin_turn_id));
  input.push_back(created_at_ms);
  input.push_back(std::move(written_facts));
  const FactResult<std::string> text = compact_json_text(input);
  if (!text) return std::unexpected(text.error());
  return "factset_" + foundation::sha256_hex(*text);
}

FactResult<TrustedFactSet> TrustedFactSet::make(std::string session_id, std::string origin_turn_id,
                                                std::uint64_t created_at_ms,
                                                std::vector<TrustedFact> facts) {
  const auto by_id = [](const TrustedFact& a, const TrustedFact& b) {
    return a.fact_id < b.fact_id;
  };
  std::stable_sort(facts.begin(), facts.end(), by_id);
  const auto same_id = [](const TrustedFact& a, const TrustedFact& b) {
    return a.fact_id == b.fact_id;
  };
  facts.erase(std::unique(facts.begin(), facts.end(), same_id), facts.end());

  FactResult<std::string> fact_set_id =
      derive_fact_set_id(session_id, origin_turn_id, created_at_ms, facts);
  if (!fact_set_id) return std::unexpected(fact_set_id.error());
  TrustedFactSet set{1,
                     std::move(*fact_set_id),
                     std::move(session_id),
                     std::move(origin_turn_id),
                     created_at_ms,
                     std::move(facts)};
  if (FactStatus valid = set.validate(); !valid) return std::unexpected(valid.error());
  return set;
}

FactStatus TrustedFactSet::validate() const {
  if (schema_version != 1 || created_at_ms == 0 || facts.empty() || facts.size() > kMaxTrustedFacts) {
    return fact_error(BoundsExceeded);
  }
  if (FactStatus checked = validate_identity(session_id); !checked) return checked;
  if (FactStatus checked = validate_identity(origin_turn_id); !checked) return checked;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (FactStatus checked = facts[i].validate(); !checked) return checked;
    if (facts[i].provenance.origin_turn_id != origin_turn_id) return fact_error(NotCanonical);
    if (i > 0 && !(facts[i - 1].fact_id < facts[i].fact_id)) return fact_error(NotCanonical);
  }

  const FactResult<std::string> derived =
      derive_fact_set_id(session_id, origin_turn_id, created_at_ms, facts);
  if (!derived) return std::unexpected(derived.error());
  if (*derived != fact_set_id) return fact_error(InvalidDigest);

  const FactResult<std::string> text = compact_record_text(*this);
  if (!text) return std::unexpected(text.error());
  if (text->size() > kMaxTrustedFactSetBytes) return fact_error(BoundsExceeded);
  return {};
}

FactResult<std::string> TrustedFactSet::digest() const {
  if (FactStatus valid = validate(); !valid) return std::unexpected(valid.error());
  const FactResult<std::string> text = compact_record_text(*this);
  if (!text) return std::unexpected(text.error());
  return foundation::sha256_hex(*text);
}

}  // namespace vask::routing::facts
