#include "turns/research/qualified_selection_authority.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/research/internal/json_members.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::ResearchCandidate;
using execution::web::planner::ResearchObligationKind;
using execution::web::planner::ResearchProposition;
using foundation::Json;
using routing::facts::TrustedPresentedOption;
using routing::facts::TrustedPresentedSelection;
using routing::facts::TrustedSelectionProviderDisposition;
using Refusal = std::unexpected<std::string_view>;

constexpr std::size_t kMaximumCriteria = 24;
constexpr std::size_t kMaximumEvidenceIds = 16;
constexpr std::size_t kMaximumCitationUrls = 8;

// The coordinator part of the projection's "providerCoordinatorReceipt".
struct QualifiedSelectionCoordinatorProjection {
  std::optional<std::string> selected_provider;
  std::string query_plan_digest;
  std::optional<std::string> selected_result_set_digest;
  std::string final_disposition;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = QualifiedSelectionCoordinatorProjection;
    return open_record("QualifiedSelectionCoordinatorProjection",
                       optional(&T::selected_provider, "selectedProvider"),
                       required(&T::query_plan_digest, "queryPlanDigest"),
                       optional(&T::selected_result_set_digest, "selectedResultSetDigest"),
                       required(&T::final_disposition, "finalDisposition"));
  }
};

// One provider result of the run.
struct QualifiedSelectionProviderResultProjection {
  std::string query_id;
  std::string result_id;
  std::string canonical_url;
  std::uint64_t retrieved_at_unix_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = QualifiedSelectionProviderResultProjection;
    return open_record("QualifiedSelectionProviderResultProjection",
                       required(&T::query_id, "queryId"), required(&T::result_id, "resultId"),
                       required(&T::canonical_url, "canonicalUrl"),
                       required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"));
  }
};

using ResultKey = std::pair<std::string, std::string>;  // query id, canonical URL
using ProviderResults = std::map<ResultKey, QualifiedSelectionProviderResultProjection>;

// A present member that is not null.
const Json* given(const Json& projection, std::string_view key) {
  const Json* value = internal::member(projection, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

template <class T>
std::optional<std::vector<T>> read_list(const Json& value) {
  auto list = foundation::read_json_value<std::vector<T>>(value);
  return list ? std::optional(std::move(*list)) : std::nullopt;
}

// Fills the coordinator fields of `authority`.
std::expected<void, std::string_view> read_coordinator(const Json& projection,
                                                       QualifiedSelectionAuthority& authority) {
  const Json* receipt = given(projection, "providerCoordinatorReceipt");
  if (receipt == nullptr) {
    return Refusal("the qualified selection projection has no provider coordinator receipt");
  }
  auto coordinator = foundation::read_json_value<QualifiedSelectionCoordinatorProjection>(*receipt);
  if (!coordinator) {
    return Refusal("the qualified selection provider coordinator receipt is invalid");
  }
  if (!foundation::is_lower_hex_digest(coordinator->query_plan_digest)) {
    return Refusal("the qualified selection provider coordinator has no valid query-plan digest");
  }
  authority.query_plan_digest = coordinator->query_plan_digest;
  if (coordinator->final_disposition == "confirmed_no_results") {
    if (coordinator->selected_provider || coordinator->selected_result_set_digest) {
      return Refusal(
          "the confirmed-no-results selection contains fabricated selected-result metadata");
    }
    authority.confirmed_no_results = true;
    return {};
  }
  if (coordinator->final_disposition != "selected") {
    return Refusal(
        "the qualified selection provider coordinator has an invalid final disposition");
  }
  const auto& provider = coordinator->selected_provider;
  if (!provider || (*provider != "duckduckgo_lite" && *provider != "brave_search")) {
    return Refusal("the qualified selection has no selected provider");
  }
  const auto& digest = coordinator->selected_result_set_digest;
  if (!digest || !foundation::is_lower_hex_digest(*digest)) {
    return Refusal("the qualified selection has no selected result-set digest");
  }
  authority.selected_provider = provider;
  authority.selected_result_set_digest = digest;
  return {};
}

std::expected<ProviderResults, std::string_view> read_provider_results(
    const Json& projection, QualifiedSelectionAuthority& authority) {
  const Json* value = given(projection, "providerResultRecords");
  if (value == nullptr) {
    return Refusal("the qualified selection projection has no provider result records");
  }
  auto records = read_list<QualifiedSelectionProviderResultProjection>(*value);
  if (!records) return Refusal("the qualified selection provider result records are invalid");
  ProviderResults results;
  std::set<std::string, std::less<>> result_ids;
  for (auto& record : *records) {
    ResultKey key{record.query_id, record.canonical_url};
    if (record.query_id.empty() || !foundation::is_lower_hex_digest(record.result_id) ||
        record.retrieved_at_unix_ms == 0 || !result_ids.insert(record.result_id).second ||
        results.contains(key)) {
      return Refusal("the qualified selection provider result membership is noncanonical");
    }
    authority.retrieved_at_unix_ms =
        std::max(authority.retrieved_at_unix_ms, record.retrieved_at_unix_ms);
    results.emplace(std::move(key), std::move(record));
  }
  return results;
}

// The canonical URLs of `evidence_ids`; nothing when one is not in the policy.
std::optional<TextSet> citation_urls(const ProjectedResearchSemanticPolicy& policy,
                                     const TextSet& evidence_ids) {
  TextSet urls;
  for (const std::string& id : evidence_ids) {
    const auto found = policy.evidence.find(id);
    if (found == policy.evidence.end()) return std::nullopt;
    urls.insert(found->second.canonical_url);
  }
  return urls;
}

struct EvidenceSide {
  const ProjectedResearchSemanticPolicy& policy;
  std::map<std::string, TextSet, std::less<>> evidence_by_proposition;  // from the bindings
  TextSet supported;
  TextSet unsupported;
  const ProviderResults& results;
};

bool is_qualifying(const ResearchProposition& proposition) {
  return proposition.required &&
         (proposition.obligation_kind == ResearchObligationKind::entity ||
          proposition.obligation_kind == ResearchObligationKind::eligibility);
}

// Required propositions first, then by id.
void sort_for_criteria(std::vector<const ResearchProposition*>& propositions) {
  std::ranges::sort(propositions, [](const auto* a, const auto* b) {
    if (a->required != b->required) return a->required;
    return a->proposition_id < b->proposition_id;
  });
}

std::vector<std::string> listed(const TextSet& set) { return {set.begin(), set.end()}; }

// The authority of `candidate`, or nothing when the evidence does not support it.
std::optional<QualifiedSelectionCandidateAuthority> admitted_candidate(
    const ResearchCandidate& candidate, const std::vector<ResearchProposition>& propositions,
    const EvidenceSide& side) {
  std::vector<const ResearchProposition*> own;
  std::vector<const ResearchProposition*> qualifying;
  for (const ResearchProposition& proposition : propositions) {
    if (proposition.subject_id != candidate.candidate_id) continue;
    own.push_back(&proposition);
    if (is_qualifying(proposition)) qualifying.push_back(&proposition);
  }
  const auto supported = [&](const ResearchProposition* p) {
    return side.supported.contains(p->proposition_id);
  };
  if (own.empty() || qualifying.empty() || std::ranges::none_of(own, supported) ||
      !std::ranges::all_of(qualifying, supported)) {
    return std::nullopt;
  }

  // The primary result: the smallest result id among the discovery evidence, then the smallest
  // evidence id; the earlier one keeps a full tie.
  const QualifiedSelectionProviderResultProjection* primary = nullptr;
  const std::string* primary_evidence = nullptr;
  for (const std::string& evidence_id : candidate.discovery_evidence_ids) {
    const auto evidence = side.policy.evidence.find(evidence_id);
    if (evidence == side.policy.evidence.end()) continue;
    const auto result =
        side.results.find({evidence->second.query_id, evidence->second.canonical_url});
    if (result == side.results.end()) continue;
    if (primary == nullptr ||
        std::tie(result->second.result_id, evidence_id) <
            std::tie(primary->result_id, *primary_evidence)) {
      primary = &result->second;
      primary_evidence = &evidence_id;
    }
  }
  if (primary == nullptr) return std::nullopt;

  TextSet criteria;
  for (const ResearchProposition* proposition : qualifying) {
    if (!qualified_selection_criterion_is_presentable(proposition->claim)) return std::nullopt;
    criteria.insert(proposition->claim);
  }
  if (criteria.size() > kMaximumCriteria) return std::nullopt;

  TextSet evidence{*primary_evidence};
  for (const ResearchProposition* proposition : qualifying) {
    const auto bound = side.evidence_by_proposition.find(proposition->proposition_id);
    if (bound == side.evidence_by_proposition.end()) return std::nullopt;
    evidence.insert(bound->second.begin(), bound->second.end());
  }
  auto urls = citation_urls(side.policy, evidence);
  if (!urls) return std::nullopt;
  urls->insert(primary->canonical_url);
  if (evidence.size() > kMaximumEvidenceIds || urls->size() > kMaximumCitationUrls) {
    return std::nullopt;
  }

  // Further supported criteria, each only with all of its evidence within the limits.
  std::vector<const ResearchProposition*> further;
  std::vector<const ResearchProposition*> unverified;
  for (const ResearchProposition* proposition : own) {
    if (supported(proposition) && !is_qualifying(*proposition)) further.push_back(proposition);
    if (side.unsupported.contains(proposition->proposition_id)) unverified.push_back(proposition);
  }
  sort_for_criteria(further);
  sort_for_criteria(unverified);
  for (const ResearchProposition* proposition : further) {
    if (criteria.size() >= kMaximumCriteria) break;
    const auto bound = side.evidence_by_proposition.find(proposition->proposition_id);
    if (!qualified_selection_criterion_is_presentable(proposition->claim) ||
        bound == side.evidence_by_proposition.end()) {
      continue;
    }
    TextSet widened = evidence;
    widened.insert(bound->second.begin(), bound->second.end());
    auto widened_urls = citation_urls(side.policy, widened);
    if (!widened_urls || widened.size() > kMaximumEvidenceIds) continue;
    widened_urls->insert(primary->canonical_url);
    if (widened_urls->size() > kMaximumCitationUrls) continue;
    evidence = std::move(widened);
    urls = std::move(widened_urls);
    criteria.insert(proposition->claim);
  }

  TextSet unverified_criteria;
  for (const ResearchProposition* proposition : unverified) {
    if (unverified_criteria.size() >= kMaximumCriteria) break;
    if (qualified_selection_criterion_is_presentable(proposition->claim)) {
      unverified_criteria.insert(proposition->claim);
    }
  }

  return QualifiedSelectionCandidateAuthority{candidate.candidate_id,
                                              primary->result_id,
                                              listed(evidence),
                                              listed(*urls),
                                              listed(criteria),
                                              listed(unverified_criteria),
                                              primary->retrieved_at_unix_ms};
}

Json option_identity(const QualifiedSelectionAuthority& authority,
                     const QualifiedSelectionCandidateAuthority& candidate) {
  Json identity = Json::object();
  identity["planId"] = authority.plan_id;
  identity["candidateId"] = candidate.candidate_id;
  identity["canonicalResultId"] = candidate.canonical_result_id;
  identity["canonicalEvidenceIds"] = candidate.canonical_evidence_ids;
  return identity;
}

Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::expected<QualifiedSelectionAuthority, std::string_view> qualified_selection_authority(
    const Json& projection, const Json& mapping) {
  const std::string* mode = internal::string_member(projection, "selectionMode");
  if (mode == nullptr || *mode != "qualified_selection_v1" ||
      given(projection, "comparisonPolicy") != nullptr) {
    return Refusal("the qualified selection projection has an invalid selection mode");
  }
  QualifiedSelectionAuthority authority;
  const std::string* plan_id = internal::string_member(projection, "planId");
  if (plan_id == nullptr || plan_id->empty()) {
    return Refusal("the qualified selection projection has no plan identity");
  }
  authority.plan_id = *plan_id;
  const auto requested = internal::unsigned_member(projection, "requestedCandidateCount");
  if (!requested || *requested == 0 || *requested > std::numeric_limits<std::uint16_t>::max()) {
    return Refusal("the qualified selection projection has no requested count");
  }
  authority.requested_candidate_count = static_cast<std::uint16_t>(*requested);
  if (auto read = read_coordinator(projection, authority); !read) return Refusal(read.error());
  const auto results = read_provider_results(projection, authority);
  if (!results) return Refusal(results.error());

  const auto checked = checked_research_evidence_mapping(
      projection, mapping, "the qualified selection received a noncanonical evidence mapping");
  if (!checked) return Refusal(checked.error());
  const auto& output = checked->output;
  EvidenceSide side{checked->policy,
                    {},
                    {output.supported_proposition_ids.begin(), output.supported_proposition_ids.end()},
                    {output.unsupported_proposition_ids.begin(),
                     output.unsupported_proposition_ids.end()},
                    *results};
  for (const auto& binding : output.evidence_bindings) {
    for (const std::string& proposition : binding.proposition_ids) {
      side.evidence_by_proposition[proposition].insert(binding.evidence_id);
    }
  }

  const Json* candidates_value = given(projection, "candidates");
  if (candidates_value == nullptr) return Refusal("the qualified selection projection has no candidates");
  const auto candidates = read_list<ResearchCandidate>(*candidates_value);
  if (!candidates) return Refusal("the qualified selection candidates are invalid");
  const Json* propositions_value = given(projection, "propositions");
  if (propositions_value == nullptr) {
    return Refusal("the qualified selection projection has no propositions");
  }
  const auto propositions = read_list<ResearchProposition>(*propositions_value);
  if (!propositions) return Refusal("the qualified selection propositions are invalid");

  for (const ResearchCandidate& candidate : *candidates) {
    auto admitted = admitted_candidate(candidate, *propositions, side);
    if (!admitted) continue;
    if (!authority.candidates.emplace(candidate.candidate_id, std::move(*admitted)).second) {
      return Refusal("the qualified selection candidate identity is duplicated");
    }
  }

  if (authority.confirmed_no_results && !results->empty()) {
    return Refusal("the confirmed-no-results selection contains provider result records");
  }
  if (!authority.confirmed_no_results && results->empty()) {
    return Refusal("the selected qualified result set has no provider result records");
  }

  // Keep the candidates with the smallest ids that still make a valid presented selection.
  while (true) {
    std::vector<std::string> ids;
    for (const auto& [id, candidate] : authority.candidates) ids.push_back(id);
    if (build_qualified_presented_selection(authority, ids, false)) return authority;
    if (authority.candidates.empty()) {
      return Refusal("the qualified selection authority exceeds trusted-state capacity");
    }
    authority.candidates.erase(std::prev(authority.candidates.end()));
  }
}

std::expected<TrustedPresentedSelection, std::string_view> build_qualified_presented_selection(
    const QualifiedSelectionAuthority& authority, std::span<const std::string> ordered_candidate_ids,
    bool ranking_claim) {
  constexpr std::string_view kInvalidOrder = "the qualified selection candidate order is invalid";
  const std::set<std::string_view> distinct(ordered_candidate_ids.begin(),
                                            ordered_candidate_ids.end());
  const std::size_t expected_count =
      std::min<std::size_t>(authority.candidates.size(), authority.requested_candidate_count);
  if (ranking_claim || distinct.size() != ordered_candidate_ids.size() ||
      ordered_candidate_ids.size() != expected_count) {
    return Refusal(kInvalidOrder);
  }
  for (const std::string& id : ordered_candidate_ids) {
    if (!authority.candidates.contains(id)) return Refusal(kInvalidOrder);
  }

  TrustedPresentedSelection selection;
  selection.schema_version = 1;
  Json option_ids = Json::array();
  for (std::size_t position = 0; position < ordered_candidate_ids.size(); ++position) {
    // Every id names a candidate, and there are at most 65535 of them (the requested count).
    const QualifiedSelectionCandidateAuthority& candidate =
        authority.candidates.find(ordered_candidate_ids[position])->second;
    TrustedPresentedOption option;
    option.option_id = derive_presented_identity("option_", option_identity(authority, candidate));
    option.display_index = static_cast<std::uint16_t>(position + 1);
    option.canonical_result_id = candidate.canonical_result_id;
    option.canonical_evidence_ids = candidate.canonical_evidence_ids;
    option.citation_urls = candidate.citation_urls;
    option.supported_criteria = candidate.supported_criteria;
    option.unverified_criteria = candidate.unverified_criteria;
    option_ids.push_back(option.option_id);
    selection.options.push_back(std::move(option));
  }

  const std::string_view disposition =
      authority.confirmed_no_results ? "confirmed_no_results" : "selected";
  Json identity = Json::object();
  identity["planId"] = authority.plan_id;
  identity["providerFinalDisposition"] = std::string(disposition);
  identity["selectedProvider"] = nullable(authority.selected_provider);
  identity["queryPlanDigest"] = authority.query_plan_digest;
  identity["resultSetDigest"] = nullable(authority.selected_result_set_digest);
  identity["orderedOptionIds"] = std::move(option_ids);
  selection.selection_id = derive_presented_identity("selection_", identity);

  const auto option_count = static_cast<std::uint16_t>(selection.options.size());
  selection.plan_id = authority.plan_id;
  selection.requested_count = authority.requested_candidate_count;
  selection.supported_option_count = option_count;
  selection.requested_count_satisfied = option_count >= authority.requested_candidate_count;
  selection.ranking_claim = false;
  selection.provider_final_disposition = authority.confirmed_no_results
                                             ? TrustedSelectionProviderDisposition::confirmed_no_results
                                             : TrustedSelectionProviderDisposition::selected;
  selection.selected_provider = authority.selected_provider;
  if (!authority.confirmed_no_results) {
    if (selection.options.empty()) {
      selection.retrieved_at_unix_ms = authority.retrieved_at_unix_ms;
    } else {
      std::uint64_t latest = 0;
      for (const TrustedPresentedOption& option : selection.options) {
        for (const auto& [id, candidate] : authority.candidates) {
          if (candidate.canonical_result_id != option.canonical_result_id) continue;
          latest = std::max(latest, candidate.retrieved_at_unix_ms);
          break;
        }
      }
      selection.retrieved_at_unix_ms = latest;
    }
  }
  selection.query_plan_digest = authority.query_plan_digest;
  selection.result_set_digest = authority.selected_result_set_digest;
  if (!selection.validate()) {
    return Refusal("the derived qualified selection failed trusted-state validation");
  }
  return selection;
}

std::string derive_presented_identity(std::string_view prefix, const Json& identity) {
  return std::string(prefix) + foundation::digest_compact_json(identity);
}

bool qualified_selection_criterion_is_presentable(std::string_view text) {
  return !text.empty() && foundation::trim_white_space(text) == text && text.size() <= 512 &&
         !foundation::has_control_character(text);
}

}  // namespace vask::turns::runtime
