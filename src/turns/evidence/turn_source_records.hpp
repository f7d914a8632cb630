// What fact-source verification reads of a committed turn result: its native receipts, its public
// sources, and the members it uses of research outputs, read from their JSON forms with other
// members ignored. Public sources and search provider records are read as the real records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::turns::evidence {

using execution::web::provider::ProviderCoordinatorReceipt;
using execution::web::provider::ProviderResultRecord;
using execution::web::retrieval::PublicSourceEvidence;

// Each view below names the record it reads; the members it declares are the ones used here.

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
  PublicSourceEvidence source;
  std::vector<foundation::Json> scalar_atoms;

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

// `value` read as the view T, or none when it does not read.
template <class T>
std::optional<T> read_view(const foundation::Json& value) {
  auto read = foundation::read_json_value<T>(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// The elements of `list` that read as T, in order; empty when `list` is not an array.
template <class T>
std::vector<T> read_views(const foundation::Json& list) {
  std::vector<T> views;
  if (!list.is_array()) return views;
  for (const foundation::Json& value : list) {
    if (auto view = read_view<T>(value)) views.push_back(std::move(*view));
  }
  return views;
}

// What a committed turn result offers as sources of its facts.
struct TurnSources {
  std::string turn_id;
  std::string prompt;
  std::vector<execution::receipts::NativeReceipt> receipts;
  std::vector<PublicSourceEvidence> public_sources;
  std::optional<std::string> answer;
  std::optional<foundation::Json> content_model_receipt;  // its `receipt` member

  // Reads the sources of `result`, a ChatTurnResult in its JSON form; a record that does not
  // read is left out.
  explicit TurnSources(const foundation::Json& result);
};

}  // namespace vask::turns::evidence
