#include "turns/evidence/fact_source_verification.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "routing/facts/fact_json.hpp"
#include "turns/evidence/research_fact_records.hpp"
#include "turns/evidence/turn_source_records.hpp"

namespace vask::turns::evidence {

namespace {

using execution::receipts::NativeReceipt;
using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSourceKind;
using routing::facts::TrustedFactValue;
using V = TrustedFactValue;

constexpr std::string_view kReceiptLocatorPrefix = "native_receipt:";
constexpr std::string_view kResearchCapability = "web.public.research";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";

bool succeeded(const NativeReceipt& receipt) {
  return receipt.status == execution::receipts::NativeReceiptStatus::success;
}

bool rebuilds_to(const routing::facts::FactResult<TrustedFact>& rebuilt, const TrustedFact& fact) {
  return rebuilt.has_value() && *rebuilt == fact;
}

bool string_from_receipt(const TrustedFact& fact, const V::String& value,
                         std::string_view receipt_id, const TurnSources& sources) {
  for (const NativeReceipt& receipt : sources.receipts) {
    if (receipt.receipt_id != receipt_id || !succeeded(receipt) || !receipt.native_result) {
      continue;
    }
    auto text = routing::facts::canonical_json_text(*receipt.native_result);
    if (text && foundation::sha256_hex(*text) == fact.provenance.source_digest &&
        *text == value.value) {
      return true;
    }
  }
  return false;
}

bool proposition_from_receipt(const TrustedFact& fact, const V::ResearchProposition& value,
                              std::string_view receipt_id, const TurnSources& sources) {
  const routing::facts::TrustedResearchProposition& wanted = value.proposition;
  for (const NativeReceipt& receipt : sources.receipts) {
    if (receipt.receipt_id != receipt_id || !succeeded(receipt) ||
        receipt.capability_id != kResearchCapability || !receipt.native_result) {
      continue;
    }
    auto output = read_view<ResearchExecutionOutput>(*receipt.native_result);
    if (!output || output->plan_id != wanted.plan_id) continue;
    auto found = std::ranges::find(output->propositions, wanted.proposition_id,
                                   &ResearchProposition::proposition_id);
    if (found == output->propositions.end()) continue;
    if (rebuilds_to(TrustedFact::verified_research_proposition(
                        receipt.turn_id, receipt.receipt_id, *receipt.native_result,
                        trusted_research_proposition(output->plan_id, *found)),
                    fact)) {
      return true;
    }
  }
  return false;
}

bool native_fact_matches(const TrustedFact& fact, std::string_view receipt_id,
                         const TurnSources& sources) {
  if (sources.receipts.empty()) return false;
  if (const auto* text = std::get_if<V::String>(&fact.value.alternative)) {
    return string_from_receipt(fact, *text, receipt_id, sources);
  }
  if (const auto* proposition = std::get_if<V::ResearchProposition>(&fact.value.alternative)) {
    return proposition_from_receipt(fact, *proposition, receipt_id, sources);
  }
  return false;
}

bool source_reference_matches(const TrustedFact& fact, const V::SourceReference& value,
                              const TurnSources& sources) {
  return std::ranges::any_of(sources.public_sources, [&](const PublicSourceEvidence& source) {
    return source.text_digest == fact.provenance.source_digest &&
           source.canonical_url == fact.provenance.source_locator &&
           source.canonical_url == value.locator && source.title == value.label;
  });
}

// The observation that the evidence record and its citation state. The proposition ids must lie
// within the evidence's own and each resolved scalar value must be one of its scalar atoms; both
// are taken from the stored observation, since the research output does not hold them.
std::optional<routing::facts::TrustedResearchObservation> observation_from_source(
    const routing::facts::TrustedResearchObservation& stored, const std::string& plan_id,
    const ResearchEvidenceRecord& evidence, const ResearchCitation& citation) {
  for (const std::string& proposition_id : stored.proposition_ids) {
    if (std::ranges::find(evidence.proposition_ids, proposition_id) ==
        evidence.proposition_ids.end()) {
      return std::nullopt;
    }
  }
  for (const auto& resolved : stored.resolved_observations) {
    if (std::ranges::find(evidence.scalar_atoms, resolved.scalar_atom) ==
        evidence.scalar_atoms.end()) {
      return std::nullopt;
    }
  }
  return trusted_research_observation(plan_id, stored.proposition_ids, evidence, citation,
                                      stored.resolved_observations);
}

bool observation_matches(const TrustedFact& fact, const V::ResearchObservation& value,
                         const TurnSources& sources) {
  const routing::facts::TrustedResearchObservation& stored = value.observation;
  for (const NativeReceipt& receipt : sources.receipts) {
    if (receipt.capability_id != kResearchCapability || !succeeded(receipt) ||
        !receipt.native_result) {
      continue;
    }
    auto output = read_view<ResearchExecutionOutput>(*receipt.native_result);
    if (!output || output->plan_id != stored.plan_id) continue;
    auto evidence =
        std::ranges::find(output->evidence, stored.evidence_id, &ResearchEvidenceRecord::evidence_id);
    auto citation = std::ranges::find(output->citations, stored.evidence_id,
                                      &ResearchCitation::evidence_id);
    if (evidence == output->evidence.end() || citation == output->citations.end() ||
        std::ranges::find(sources.public_sources, evidence->source) ==
            sources.public_sources.end()) {
      continue;
    }
    auto observation = observation_from_source(stored, output->plan_id, *evidence, *citation);
    if (!observation) continue;
    auto rebuilt = TrustedFact::verified_research_observation(receipt.turn_id, *observation);
    if (!rebuilt) continue;
    return *rebuilt == fact;
  }
  return false;
}

bool public_result_evidence_matches(const TrustedFact& fact, const V::PublicResultEvidence& value,
                                    const TurnSources& sources) {
  const routing::facts::TrustedPublicResultEvidence& evidence = value.evidence;
  auto receipt = std::ranges::find_if(sources.receipts, [&](const NativeReceipt& candidate) {
    return candidate.capability_id == kRetrieveCapability && succeeded(candidate) &&
           candidate.effect_digest == evidence.native_effect_id;
  });
  if (receipt == sources.receipts.end() || !receipt->native_result) return false;
  const Json& native_result = *receipt->native_result;
  if (!native_result.is_object() || !native_result.contains("providerResultRecords")) return false;
  auto records = foundation::read_json_value<std::vector<ProviderResultRecord>>(
      native_result.at("providerResultRecords"));
  if (!records) return false;
  auto record = std::ranges::find_if(*records, [&](const ProviderResultRecord& candidate) {
    return candidate.result_id == evidence.canonical_result_id &&
           candidate.canonical_url == evidence.canonical_url &&
           candidate.retrieved_at_unix_ms == evidence.retrieved_at_unix_ms &&
           candidate.canonical_query_digest == evidence.exact_query_digest;
  });
  if (record == records->end()) return false;
  const bool sourced =
      std::ranges::any_of(sources.public_sources, [&](const PublicSourceEvidence& source) {
        return source.canonical_url == record->canonical_url && source.text == record->snippet &&
               source.text_digest == evidence.content_digest && source.validate_integrity();
      });
  if (!sourced || !native_result.contains("providerCoordinatorReceipt")) return false;
  auto coordinator =
      read_view<ProviderCoordinatorReceipt>(native_result.at("providerCoordinatorReceipt"));
  if (!coordinator || coordinator->selected_result_set_digest !=
                          std::optional<std::string>(evidence.selected_result_set_digest)) {
    return false;
  }
  return rebuilds_to(TrustedFact::verified_public_result_evidence(sources.turn_id, evidence), fact);
}

bool model_output_string_matches(const TrustedFact& fact, const V::String& value,
                                 const TurnSources& sources,
                                 const std::set<std::string>& source_digests) {
  const auto& provenance = fact.provenance;
  return sources.answer && provenance.source_locator == "assistant_output" &&
         provenance.source_digest == foundation::sha256_hex(*sources.answer) &&
         std::ranges::all_of(
             provenance.evidence_digests,
             [&](const std::string& digest) { return source_digests.contains(digest); }) &&
         value.value == *sources.answer;
}

bool presented_selection_matches(const TrustedFact& fact, const V::PresentedSelection& value,
                                 const TurnSources& sources) {
  if (!sources.content_model_receipt) return false;
  const std::string_view key =
      value.selection.schema_version == 2 ? "qualifiedSelection" : "researchQualifiedSelection";
  std::vector<Json> found;
  collect_embedded_values(*sources.content_model_receipt, key, found);
  if (found.size() != 1) return false;
  auto selection = read_view<routing::facts::TrustedPresentedSelection>(found.front());
  if (!selection || *selection != value.selection) return false;

  std::set<std::string> urls;
  for (const auto& option : selection->options) {
    urls.insert(option.citation_urls.begin(), option.citation_urls.end());
  }
  std::set<std::string> digests;
  for (const std::string& url : urls) {
    const PublicSourceEvidence* first = nullptr;
    for (const PublicSourceEvidence& source : sources.public_sources) {
      if (source.canonical_url != url) continue;
      if (!source.validate_integrity() || (first != nullptr && source != *first)) return false;
      if (first == nullptr) first = &source;
    }
    if (first == nullptr) return false;
    digests.insert(first->text_digest);
  }
  return rebuilds_to(TrustedFact::validated_presented_selection(
                         sources.turn_id, std::move(*selection),
                         std::vector<std::string>(digests.begin(), digests.end())),
                     fact);
}

enum class Verdict { matches, no_receipt_locator, differs };

Verdict check_fact(const TrustedFact& fact, const TurnSources& sources,
                   const std::set<std::string>& source_digests) {
  const auto& alternative = fact.value.alternative;
  const auto holds = [](bool matched) { return matched ? Verdict::matches : Verdict::differs; };
  switch (fact.provenance.source_kind) {
    case TrustedFactSourceKind::user_prompt:
      return holds(fact.verify_user_prompt_source(sources.prompt).has_value());
    case TrustedFactSourceKind::native_receipt:
    case TrustedFactSourceKind::document_evidence: {
      const std::string_view locator = fact.provenance.source_locator;
      if (!locator.starts_with(kReceiptLocatorPrefix)) return Verdict::no_receipt_locator;
      return holds(
          native_fact_matches(fact, locator.substr(kReceiptLocatorPrefix.size()), sources));
    }
    case TrustedFactSourceKind::public_evidence:
      if (const auto* reference = std::get_if<V::SourceReference>(&alternative)) {
        return holds(source_reference_matches(fact, *reference, sources));
      }
      if (const auto* observation = std::get_if<V::ResearchObservation>(&alternative)) {
        return holds(observation_matches(fact, *observation, sources));
      }
      if (const auto* evidence = std::get_if<V::PublicResultEvidence>(&alternative)) {
        return holds(public_result_evidence_matches(fact, *evidence, sources));
      }
      return Verdict::differs;
    case TrustedFactSourceKind::model_output:
      if (const auto* text = std::get_if<V::String>(&alternative)) {
        return holds(model_output_string_matches(fact, *text, sources, source_digests));
      }
      if (const auto* selection = std::get_if<V::PresentedSelection>(&alternative)) {
        return holds(presented_selection_matches(fact, *selection, sources));
      }
      return Verdict::differs;
  }
  return Verdict::differs;
}

}  // namespace

std::expected<void, data::NativeDataError> validate_trusted_fact_sources(
    const Json& result, const routing::facts::TrustedFactSet& set) {
  if (set.facts.empty()) return {};
  const TurnSources sources(result);
  std::set<std::string> source_digests;
  for (const TrustedFact& fact : set.facts) {
    if (fact.provenance.source_kind != TrustedFactSourceKind::model_output) {
      source_digests.insert(fact.provenance.source_digest);
    }
  }
  for (const TrustedFact& fact : set.facts) {
    switch (check_fact(fact, sources, source_digests)) {
      case Verdict::matches:
        continue;
      case Verdict::no_receipt_locator:
        return std::unexpected(data::NativeDataError::make(
            kFactSourceInvalid, "trusted native fact has no receipt locator"));
      case Verdict::differs:
        return std::unexpected(data::NativeDataError::make(
            kFactSourceInvalid, "trusted fact no longer matches its exact source evidence"));
    }
  }
  return {};
}

void collect_embedded_values(const Json& value, std::string_view key, std::vector<Json>& out) {
  if (value.is_array()) {
    for (const Json& element : value) collect_embedded_values(element, key, out);
  } else if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (name == key) out.push_back(member);
      collect_embedded_values(member, key, out);
    }
  }
}

}  // namespace vask::turns::evidence
