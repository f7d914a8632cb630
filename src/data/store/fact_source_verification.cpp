#include "data/store/fact_source_verification.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "data/store/json_members.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"

namespace vask::data::store {

namespace {

using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSourceKind;
using routing::facts::TrustedFactValue;
using V = TrustedFactValue;

constexpr std::string_view kReceiptLocatorPrefix = "native_receipt:";
constexpr std::string_view kResearchCapability = "web.public.research";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";

// The members of the records in a turn result that the checks read. Other members are ignored.

struct NativeReceiptView {
  std::string receipt_id;
  std::string turn_id;
  std::string capability_id;
  std::string effect_digest;
  std::string status;
  std::optional<Json> native_result;

  bool succeeded() const { return status == "success"; }

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeReceiptView;
    return open_record("NativeReceipt", required(&T::receipt_id, "receiptId"),
                       required(&T::turn_id, "turnId"), required(&T::capability_id, "capabilityId"),
                       required(&T::effect_digest, "effectDigest"), required(&T::status, "status"),
                       optional(&T::native_result, "nativeResult"));
  }
};

struct PublicSourceView {
  std::string title;
  std::string canonical_url;
  std::string canonical_origin;
  std::string destination_binding;
  std::string text;
  std::string text_digest;
  std::optional<std::string> source_timestamp;
  std::uint64_t retrieved_bytes = 0;
  std::uint64_t retrieved_at_unix_ms = 0;

  friend bool operator==(const PublicSourceView&, const PublicSourceView&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PublicSourceView;
    return open_record("PublicSourceEvidence", required(&T::title, "title"),
                       required(&T::canonical_url, "canonicalUrl"),
                       required(&T::canonical_origin, "canonicalOrigin"),
                       required(&T::destination_binding, "destinationBinding"),
                       required(&T::text, "text"), required(&T::text_digest, "textDigest"),
                       optional(&T::source_timestamp, "sourceTimestamp"),
                       required(&T::retrieved_bytes, "retrievedBytes"),
                       required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"));
  }
};

struct FreshnessView {
  std::optional<std::string> as_of_date;
  std::optional<std::uint16_t> maximum_age_days;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FreshnessView;
    return open_record("ResearchFreshness", optional(&T::as_of_date, "asOfDate"),
                       optional(&T::maximum_age_days, "maximumAgeDays"));
  }
};

struct SourceRequirementView {
  std::uint8_t minimum_independent_domains = 0;
  std::uint8_t minimum_evidence_records = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SourceRequirementView;
    return open_record("SourceRequirement",
                       required(&T::minimum_independent_domains, "minimumIndependentDomains"),
                       required(&T::minimum_evidence_records, "minimumEvidenceRecords"));
  }
};

struct ResearchPropositionView {
  std::string proposition_id;
  std::string claim;
  bool is_required = false;
  FreshnessView freshness;
  std::optional<std::string> geography;
  std::optional<std::string> timeframe;
  SourceRequirementView source_requirement;
  std::vector<std::string> trusted_fact_refs;
  std::optional<std::string> subject_id;
  std::optional<std::string> dimension_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchPropositionView;
    return open_record(
        "ResearchProposition", required(&T::proposition_id, "propositionId"),
        required(&T::claim, "claim"), required(&T::is_required, "required"),
        required(&T::freshness, "freshness"), optional(&T::geography, "geography"),
        optional(&T::timeframe, "timeframe"), required(&T::source_requirement, "sourceRequirement"),
        required(&T::trusted_fact_refs, "trustedFactRefs"), optional(&T::subject_id, "subjectId"),
        optional(&T::dimension_id, "dimensionId"));
  }
};

struct ResearchEvidenceView {
  std::string evidence_id;
  std::string query_id;
  std::vector<std::string> proposition_ids;
  PublicSourceView source;
  std::vector<Json> scalar_atoms;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchEvidenceView;
    return open_record("ResearchEvidenceRecord", required(&T::evidence_id, "evidenceId"),
                       required(&T::query_id, "queryId"),
                       required(&T::proposition_ids, "propositionIds"),
                       required(&T::source, "source"), required(&T::scalar_atoms, "scalarAtoms"));
  }
};

struct ResearchCitationView {
  std::string evidence_id;
  std::string title;
  std::string canonical_url;
  std::string canonical_origin;
  std::string text_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchCitationView;
    return open_record("ResearchCitation", required(&T::evidence_id, "evidenceId"),
                       required(&T::title, "title"), required(&T::canonical_url, "canonicalUrl"),
                       required(&T::canonical_origin, "canonicalOrigin"),
                       required(&T::text_digest, "textDigest"));
  }
};

struct ResearchOutputView {
  std::string plan_id;
  std::vector<ResearchPropositionView> propositions;
  std::vector<ResearchEvidenceView> evidence;
  std::vector<ResearchCitationView> citations;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchOutputView;
    return open_record("ResearchExecutionOutput", required(&T::plan_id, "planId"),
                       required(&T::propositions, "propositions"),
                       required(&T::evidence, "evidence"), required(&T::citations, "citations"));
  }
};

struct ProviderResultView {
  std::string result_id;
  std::string canonical_query_digest;
  std::string canonical_url;
  std::string snippet;
  std::uint64_t retrieved_at_unix_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderResultView;
    return open_record("ProviderResultRecord", required(&T::result_id, "resultId"),
                       required(&T::canonical_query_digest, "canonicalQueryDigest"),
                       required(&T::canonical_url, "canonicalUrl"),
                       required(&T::snippet, "snippet"),
                       required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"));
  }
};

struct CoordinatorReceiptView {
  std::optional<std::string> selected_result_set_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CoordinatorReceiptView;
    return open_record("ProviderCoordinatorReceipt",
                       optional(&T::selected_result_set_digest, "selectedResultSetDigest"));
  }
};

template <class T>
std::optional<T> read_view(const Json& value) {
  auto read = foundation::read_json_value<T>(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}

template <class T>
std::vector<T> read_views(const Json& list) {
  std::vector<T> views;
  if (!list.is_array()) return views;
  for (const Json& value : list) {
    if (auto view = read_view<T>(value)) views.push_back(std::move(*view));
  }
  return views;
}

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json& text = json_member(value, key);
  if (!text.is_string()) return std::nullopt;
  return text.get<std::string>();
}

// What a committed result offers as sources.
struct TurnSources {
  std::string turn_id;
  std::string prompt;
  std::vector<NativeReceiptView> receipts;
  std::vector<PublicSourceView> public_sources;
  std::optional<std::string> answer;
  std::optional<Json> content_model_receipt;  // the content model receipt's `receipt` member

  explicit TurnSources(const Json& result)
      : turn_id(text_member(result, "turnId").value_or("")),
        prompt(text_member(json_member(result, "userMessage"), "content").value_or("")),
        receipts(read_views<NativeReceiptView>(json_member(result, "nativeReceipts"))),
        public_sources(read_views<PublicSourceView>(json_member(result, "publicSources"))),
        answer(text_member(json_member(result, "assistantMessage"), "content")) {
    const Json& content_model = json_member(result, "contentModelReceipt");
    if (content_model.is_object() && content_model.contains("receipt")) {
      content_model_receipt = content_model.at("receipt");
    }
  }
};

// Any code point below U+0020, U+007F to U+009F, U+200B to U+200D or U+FEFF. Requires valid UTF-8.
bool has_unsafe_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = [&](std::size_t offset) {
      return i + offset < text.size() ? static_cast<unsigned char>(text[i + offset]) : 0;
    };
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
    if (byte == 0xE2 && next(1) == 0x80 && next(2) >= 0x8B && next(2) <= 0x8D) return true;
    if (byte == 0xEF && next(1) == 0xBB && next(2) == 0xBF) return true;
  }
  return false;
}

bool is_safe_text(std::string_view text) {
  return foundation::is_valid_utf8(text) && !foundation::trim_white_space(text).empty() &&
         !has_unsafe_character(text);
}

bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The internal consistency of a public source: safe texts, an HTTPS URL without fragment under
// its origin, and the binding, digest and byte count that follow from URL and text.
bool has_source_integrity(const PublicSourceView& source) {
  const std::string& url = source.canonical_url;
  const std::string& origin = source.canonical_origin;
  return is_safe_text(source.title) && is_safe_text(source.text) &&
         routing::facts::validate_https_url(url).has_value() &&
         url.find('#') == std::string::npos && origin.starts_with("https://") &&
         url.starts_with(origin + "/") &&
         source.destination_binding == foundation::sha256_hex(url) &&
         source.text_digest == foundation::sha256_hex(source.text) &&
         source.retrieved_bytes == source.text.size() && source.retrieved_at_unix_ms != 0 &&
         (!source.source_timestamp || is_calendar_date(*source.source_timestamp));
}

bool rebuilds_to(const routing::facts::FactResult<TrustedFact>& rebuilt, const TrustedFact& fact) {
  return rebuilt.has_value() && *rebuilt == fact;
}

routing::facts::TrustedResearchProposition trusted_proposition(
    const std::string& plan_id, const ResearchPropositionView& view) {
  routing::facts::TrustedResearchProposition proposition;
  proposition.plan_id = plan_id;
  proposition.proposition_id = view.proposition_id;
  proposition.claim = view.claim;
  proposition.is_required = view.is_required;
  proposition.freshness_as_of_date = view.freshness.as_of_date;
  proposition.freshness_maximum_age_days = view.freshness.maximum_age_days;
  proposition.geography = view.geography;
  proposition.timeframe = view.timeframe;
  proposition.minimum_independent_domains = view.source_requirement.minimum_independent_domains;
  proposition.minimum_evidence_records = view.source_requirement.minimum_evidence_records;
  proposition.trusted_fact_refs = view.trusted_fact_refs;
  proposition.subject_id = view.subject_id;
  proposition.dimension_id = view.dimension_id;
  return proposition;
}

bool string_from_receipt(const TrustedFact& fact, const V::String& value,
                         std::string_view receipt_id, const TurnSources& sources) {
  for (const NativeReceiptView& receipt : sources.receipts) {
    if (receipt.receipt_id != receipt_id || !receipt.succeeded() || !receipt.native_result) {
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
  for (const NativeReceiptView& receipt : sources.receipts) {
    if (receipt.receipt_id != receipt_id || !receipt.succeeded() ||
        receipt.capability_id != kResearchCapability || !receipt.native_result) {
      continue;
    }
    auto output = read_view<ResearchOutputView>(*receipt.native_result);
    if (!output || output->plan_id != wanted.plan_id) continue;
    auto found = std::ranges::find(output->propositions, wanted.proposition_id,
                                   &ResearchPropositionView::proposition_id);
    if (found == output->propositions.end()) continue;
    if (rebuilds_to(TrustedFact::verified_research_proposition(
                        receipt.turn_id, receipt.receipt_id, *receipt.native_result,
                        trusted_proposition(output->plan_id, *found)),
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
  return std::ranges::any_of(sources.public_sources, [&](const PublicSourceView& source) {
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
    const ResearchEvidenceView& evidence, const ResearchCitationView& citation) {
  for (const std::string& proposition_id : stored.proposition_ids) {
    if (std::ranges::find(evidence.proposition_ids, proposition_id) ==
        evidence.proposition_ids.end()) {
      return std::nullopt;
    }
  }
  for (const auto& resolved : stored.resolved_observations) {
    const Json atom = foundation::write_json_value(resolved.scalar_atom);
    if (std::ranges::none_of(evidence.scalar_atoms, [&](const Json& candidate) {
          return foundation::json_equal(candidate, atom);
        })) {
      return std::nullopt;
    }
  }
  routing::facts::TrustedResearchObservation observation;
  observation.plan_id = plan_id;
  observation.proposition_ids = stored.proposition_ids;
  observation.query_id = evidence.query_id;
  observation.evidence_id = evidence.evidence_id;
  observation.observed_text = evidence.source.text;
  observation.source_timestamp = evidence.source.source_timestamp;
  observation.retrieved_at_unix_ms = evidence.source.retrieved_at_unix_ms;
  observation.citation_label = citation.title;
  observation.citation_url = citation.canonical_url;
  observation.canonical_origin = citation.canonical_origin;
  observation.text_digest = citation.text_digest;
  observation.resolved_observations = stored.resolved_observations;
  return observation;
}

bool observation_matches(const TrustedFact& fact, const V::ResearchObservation& value,
                         const TurnSources& sources) {
  const routing::facts::TrustedResearchObservation& stored = value.observation;
  for (const NativeReceiptView& receipt : sources.receipts) {
    if (receipt.capability_id != kResearchCapability || !receipt.succeeded() ||
        !receipt.native_result) {
      continue;
    }
    auto output = read_view<ResearchOutputView>(*receipt.native_result);
    if (!output || output->plan_id != stored.plan_id) continue;
    auto evidence =
        std::ranges::find(output->evidence, stored.evidence_id, &ResearchEvidenceView::evidence_id);
    auto citation = std::ranges::find(output->citations, stored.evidence_id,
                                      &ResearchCitationView::evidence_id);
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
  auto receipt = std::ranges::find_if(sources.receipts, [&](const NativeReceiptView& candidate) {
    return candidate.capability_id == kRetrieveCapability && candidate.succeeded() &&
           candidate.effect_digest == evidence.native_effect_id;
  });
  if (receipt == sources.receipts.end() || !receipt->native_result) return false;
  const Json& native_result = *receipt->native_result;
  if (!native_result.is_object() || !native_result.contains("providerResultRecords")) return false;
  auto records = foundation::read_json_value<std::vector<ProviderResultView>>(
      native_result.at("providerResultRecords"));
  if (!records) return false;
  auto record = std::ranges::find_if(*records, [&](const ProviderResultView& candidate) {
    return candidate.result_id == evidence.canonical_result_id &&
           candidate.canonical_url == evidence.canonical_url &&
           candidate.retrieved_at_unix_ms == evidence.retrieved_at_unix_ms &&
           candidate.canonical_query_digest == evidence.exact_query_digest;
  });
  if (record == records->end()) return false;
  const bool sourced =
      std::ranges::any_of(sources.public_sources, [&](const PublicSourceView& source) {
        return source.canonical_url == record->canonical_url && source.text == record->snippet &&
               source.text_digest == evidence.content_digest && has_source_integrity(source);
      });
  if (!sourced || !native_result.contains("providerCoordinatorReceipt")) return false;
  auto coordinator =
      read_view<CoordinatorReceiptView>(native_result.at("providerCoordinatorReceipt"));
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
    const PublicSourceView* first = nullptr;
    for (const PublicSourceView& source : sources.public_sources) {
      if (source.canonical_url != url) continue;
      if (!has_source_integrity(source) || (first != nullptr && source != *first)) return false;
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

std::expected<void, NativeDataError> validate_trusted_fact_sources(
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
        return std::unexpected(NativeDataError::make(kFactSourceInvalid,
                                                     "trusted native fact has no receipt locator"));
      case Verdict::differs:
        return std::unexpected(NativeDataError::make(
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

}  // namespace vask::data::store
