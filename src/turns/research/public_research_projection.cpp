#include "turns/research/public_research_projection.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/research/internal/json_members.hpp"
#include "turns/research/research_evidence_projections.hpp"
#include "turns/research/research_projection_records.hpp"
#include "turns/selection/research_coverage_projection.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using internal::member;

using ItemMap = std::map<std::string, Json, std::less<>>;

constexpr std::string_view kQualifiedSelection = "qualified_selection_v1";
constexpr std::string_view kVerifiedComparison = "verified_comparison_v1";
constexpr std::string_view kUnavailableProjection = "research_result_projection_unavailable";

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) return std::nullopt;
  return a + b;
}

std::string_view mode_instruction(const Json* mode) {
  const std::string_view text =
      mode != nullptr && mode->is_string() ? std::string_view(mode->get_ref<const std::string&>())
                                           : std::string_view();
  if (text == kQualifiedSelection) {
    return "For the requested selection count, present only evidence-supported options. Treat "
           "display order as presentation order, disclose unsupported criteria, and never claim "
           "an objective rank.";
  }
  if (text == kVerifiedComparison) {
    return "For a requested ranked count, return exactly that many candidates only when the "
           "verified comparison matrix establishes them.";
  }
  return "Preserve the requested answer shape without inventing unsupported comparisons or "
         "ordering.";
}

Json instructions(const Json* mode) {
  return Json::array({
      "Answer only from the projected citations and proposition coverage in this verified native "
      "research result.",
      "Cite every factual recommendation or current claim with an inline Markdown link whose "
      "destination is the exact canonicalUrl. A citation label without its canonicalUrl is not a "
      "citation.",
      mode_instruction(mode),
      "When coverage requires independent domains, use the available independent origins for "
      "corroboration or explicitly qualify the claim. Never present duplicate pages from one "
      "origin as independent confirmation.",
      "The projected coverage matrix is authoritative for synthesis. Never claim a proposition "
      "whose projected covered field is false, even when the native research execution found "
      "additional evidence that could not fit the selected model context.",
  });
}

// The compact-JSON sizes of `items`, summed; nothing on overflow.
std::optional<std::uint64_t> citation_bytes(std::span<const Json> items) {
  std::uint64_t total = 0;
  for (const Json& item : items) {
    const auto sum = checked_add(total, foundation::write_compact_json(item).size());
    if (!sum) return std::nullopt;
    total = *sum;
  }
  return total;
}

// Evidence ids in the order they are offered: the required entries round robin, then the
// optional ones, then every citation; ids may repeat.
std::vector<std::string> candidate_order(std::span<const Json> coverage,
                                         std::span<const Json> citations) {
  std::vector<std::string> order;
  for (const bool required : {true, false}) {
    const auto lists = evidence_lists_by_requirement(coverage, required);
    std::size_t longest = 0;
    for (const Json* list : lists) longest = std::max(longest, list->size());
    for (std::size_t i = 0; i < longest; ++i) {
      for (const Json* list : lists) {
        if (i < list->size() && (*list)[i].is_string()) order.push_back((*list)[i].get<std::string>());
      }
    }
  }
  for (std::string& id : evidence_id_list(citations)) order.push_back(std::move(id));
  return order;
}

bool fits(const Json& projection, std::uint64_t byte_budget) {
  return foundation::write_compact_json(projection).size() <= byte_budget;
}

}  // namespace

std::uint64_t research_projection_byte_budget(std::uint32_t effective_context_tokens,
                                              std::uint32_t answer_output_tokens) {
  const std::uint64_t tokens = std::clamp<std::uint64_t>(effective_context_tokens, 4096, 32768);
  const std::uint64_t remaining = saturating_sub(tokens, answer_output_tokens);
  const std::uint64_t budget = saturating_sub(3 * saturating_sub(remaining, 256), 4608);
  return std::max(budget, kMinimumProjectionByteBudget);
}

std::optional<Json> compact_public_research_context(const Json& research_result) {
  const auto profile = system_hardware::collect_system_hardware_profile();
  return compact_public_research_context_with_budget(
      research_result,
      research_projection_byte_budget(profile.local_budgets.context_tokens,
                                      profile.local_budgets.answer_output_tokens));
}

std::optional<Json> compact_public_research_context_with_budget(const Json& research_result,
                                                                std::uint64_t byte_budget) {
  const Json* evidence = internal::array_member(research_result, "evidence");
  const Json* coverage = internal::array_member(research_result, "coverage");
  const Json* citations = internal::array_member(research_result, "citations");
  if (evidence == nullptr || coverage == nullptr || citations == nullptr) return std::nullopt;
  const std::span<const Json> coverage_entries = internal::elements(*coverage);

  ItemMap items;
  for (const Json& citation : *citations) {
    if (auto item = compact_citation_evidence_entry(citation, *coverage, *evidence)) {
      items.insert_or_assign(std::move(item->first), std::move(item->second));
    }
  }

  SelectedEvidenceIds selected;
  std::vector<Json> selected_items;
  auto current = build_public_research_projection(research_result, evidence->size(),
                                                  coverage_entries, items, selected,
                                                  selected_items, byte_budget);
  if (!current || !fits(*current, byte_budget)) return std::nullopt;

  const std::span<const Json> citation_list = internal::elements(*citations);
  for (const std::string& id : candidate_order(coverage_entries, citation_list)) {
    if (selected.contains(id)) continue;
    const auto item = items.find(id);
    if (item == items.end()) continue;
    selected.insert(id);
    selected_items.push_back(item->second);
    auto next = build_public_research_projection(research_result, evidence->size(),
                                                 coverage_entries, items, selected,
                                                 selected_items, byte_budget);
    if (!next || !fits(*next, byte_budget)) {
      selected.erase(id);
      selected_items.pop_back();
      continue;
    }
    current = std::move(next);
  }
  if (!fits(*current, byte_budget)) return std::nullopt;
  return current;
}

std::optional<Json> build_public_research_projection(
    const Json& research_result, std::uint64_t evidence_record_count,
    std::span<const Json> coverage, const ItemMap& items, const SelectedEvidenceIds& selected,
    std::span<const Json> selected_items, std::uint64_t byte_budget) {
  const Json* evidence = internal::array_member(research_result, "evidence");
  if (evidence == nullptr) return std::nullopt;
  const auto canonical_atoms =
      scalar_atom_total(internal::elements(*evidence));
  const auto projected_atoms = scalar_atom_total(selected_items);
  if (!canonical_atoms || !projected_atoms || *projected_atoms > kMaximumProjectedScalarAtoms) {
    return std::nullopt;
  }

  auto projected_coverage = selection::project_proposition_coverage(coverage, selected, items);
  if (!projected_coverage) return std::nullopt;
  const bool all_covered = all_required_covered(*projected_coverage);

  const auto bytes = citation_bytes(selected_items);
  if (!bytes) return std::nullopt;

  const Json* plan_id = member(research_result, "planId");
  const Json* completion = member(research_result, "completionStatus");
  const Json* executed = member(research_result, "executedQueries");
  const Json* ledger = member(research_result, "queryTerminalLedger");
  if (plan_id == nullptr || completion == nullptr || executed == nullptr || ledger == nullptr) {
    return std::nullopt;
  }

  Json provider_records = Json::array();
  if (const Json* records = internal::array_member(research_result, "providerResultRecords")) {
    for (const Json& record : *records) {
      const std::string* query = internal::string_member(record, "queryId");
      const std::string* url = internal::string_member(record, "canonicalUrl");
      if (query == nullptr || url == nullptr) continue;
      const bool matches = std::ranges::any_of(selected_items, [&](const Json& item) {
        const std::string* item_query = internal::string_member(item, "queryId");
        const std::string* item_url = internal::string_member(item, "canonicalUrl");
        return item_query != nullptr && item_url != nullptr && *item_query == *query &&
               *item_url == *url;
      });
      if (matches) provider_records.push_back(record);
    }
  }

  const Json* mode = member(research_result, "selectionMode");
  Json projection = Json::object();
  projection["planId"] = *plan_id;
  projection["candidates"] = internal::member_or_null(research_result, "candidates");
  projection["requestedCandidateCount"] = internal::member_or_null(research_result, "requestedCandidateCount");
  projection["selectionMode"] = internal::member_or_null(research_result, "selectionMode");
  projection["comparisonPolicy"] = internal::member_or_null(research_result, "comparisonPolicy");
  projection["propositions"] = internal::member_or_null(research_result, "propositions");
  projection["limits"] = internal::member_or_null(research_result, "limits");
  projection["completionStatus"] = all_covered ? *completion : Json("evidence_insufficient");
  projection["failureCode"] = all_covered ? internal::member_or_null(research_result, "failureCode")
                                          : Json("research_projection_capacity_exceeded");
  projection["nativeCompletionStatus"] = *completion;
  projection["nativeFailureCode"] = internal::member_or_null(research_result, "failureCode");
  projection["nativeCoverageBasis"] = internal::member_or_null(research_result, "coverageBasis");
  projection["nativeSemanticCoverageVerified"] =
      internal::member_or_null(research_result, "semanticCoverageVerified");
  projection["executedQueries"] = *executed;
  projection["queryTerminalLedger"] = *ledger;
  projection["coverage"] = Json(std::move(*projected_coverage));
  projection["evidenceRecordCount"] = evidence_record_count;
  projection["projectedEvidenceRecordCount"] = static_cast<std::uint64_t>(selected_items.size());
  projection["omittedEvidenceRecordCount"] =
      saturating_sub(evidence_record_count, selected_items.size());
  projection["canonicalScalarAtomCount"] = *canonical_atoms;
  projection["projectedScalarAtomCount"] = *projected_atoms;
  projection["omittedScalarAtomCount"] = saturating_sub(*canonical_atoms, *projected_atoms);
  projection["selectionPolicyDigest"] =
      research_projection_selection_policy_digest(selected, *projected_atoms, byte_budget);
  projection["projectionByteBudget"] = byte_budget;
  projection["projectedCitationBytes"] = *bytes;
  projection["providerCoordinatorReceipt"] =
      internal::member_or_null(research_result, "providerCoordinatorReceipt");
  projection["providerResultRecords"] = std::move(provider_records);
  projection["citations"] = Json(std::vector<Json>(selected_items.begin(), selected_items.end()));
  projection["instructions"] = instructions(mode);
  return projection;
}

std::string research_projection_selection_policy_digest(const SelectedEvidenceIds& selected,
                                                         std::uint64_t projected_scalar_atoms,
                                                         std::uint64_t byte_budget) {
  Json ids = Json::array();
  for (const std::string& id : selected) ids.push_back(id);
  Json policy = Json::object();
  policy["schemaVersion"] = 1;
  policy["policyId"] = "vask.research_projection_selection.round_robin.v1";
  policy["requiredCoverageOrdering"] = "round_robin_by_authoritative_coverage_order";
  policy["optionalCoverageOrdering"] = "round_robin_by_authoritative_coverage_order";
  policy["canonicalCitationOrdering"] = "authoritative_citation_order_after_coverage";
  policy["evidenceDeduplication"] = "first_evidence_id_wins";
  policy["capacityDisposition"] = "fail_closed";
  policy["maximumProjectedScalarAtoms"] = kMaximumProjectedScalarAtoms;
  policy["selectedEvidenceIds"] = std::move(ids);
  policy["projectedScalarAtomCount"] = projected_scalar_atoms;
  policy["projectionByteBudget"] = byte_budget;
  return foundation::sha256_hex(foundation::write_compact_json(policy));
}

std::optional<std::string_view> validate_public_research_projection_integrity(
    const Json& projection) {
  const std::string* failure = internal::string_member(projection, "failureCode");
  if (failure != nullptr && *failure == kUnavailableProjection) {
    return "the canonical research result could not be projected";
  }
  struct Count {
    std::string_view key;
    std::string_view missing;
  };
  static constexpr Count kCounts[] = {
      {"omittedEvidenceRecordCount", "the research projection has no omission accounting"},
      {"omittedScalarAtomCount", "the research projection has no scalar-atom omission accounting"},
      {"evidenceRecordCount", "the research projection has no canonical evidence count"},
      {"projectedEvidenceRecordCount", "the research projection has no projected evidence count"},
      {"canonicalScalarAtomCount", "the research projection has no canonical scalar-atom count"},
      {"projectedScalarAtomCount", "the research projection has no projected scalar-atom count"},
  };
  std::uint64_t counts[std::size(kCounts)] = {};
  for (std::size_t i = 0; i < std::size(kCounts); ++i) {
    const auto value = internal::unsigned_member(projection, kCounts[i].key);
    if (!value) return kCounts[i].missing;
    counts[i] = *value;
  }
  const std::uint64_t omitted_records = counts[0], omitted_atoms = counts[1],
                      record_count = counts[2], projected_records = counts[3],
                      canonical_atoms = counts[4], projected_atoms = counts[5];

  const auto budget = internal::unsigned_member(projection, "projectionByteBudget");
  if (!budget || *budget == 0) return "the research projection has no valid byte budget";
  const Json* citations = internal::array_member(projection, "citations");
  if (citations == nullptr) return "the research projection has no citations";
  const std::span<const Json> items = internal::elements(*citations);
  const auto ids = selection::projection_citation_evidence_ids(items);
  if (!ids) return "the research projection has an invalid evidence identity";
  const auto atom_sum = scalar_atom_total(items);
  if (!atom_sum) return "the research projection has invalid scalar-atom citations";
  const auto byte_sum = citation_bytes(items);
  if (!byte_sum) return "the research projection citation bytes are invalid";
  const auto citation_bytes_claimed = internal::unsigned_member(projection, "projectedCitationBytes");
  if (!citation_bytes_claimed) return "the research projection has no citation-byte count";
  const SelectedEvidenceIds distinct(ids->begin(), ids->end());
  const std::string digest =
      research_projection_selection_policy_digest(distinct, projected_atoms, *budget);
  const std::string* claimed_digest = internal::string_member(projection, "selectionPolicyDigest");
  if (claimed_digest == nullptr) return "the research projection has no selection-policy digest";

  const bool consistent =
      distinct.size() == ids->size() && record_count >= projected_records &&
      projected_records == ids->size() && omitted_records == record_count - projected_records &&
      canonical_atoms >= projected_atoms && omitted_atoms == canonical_atoms - projected_atoms &&
      canonical_atoms <= kMaximumCanonicalScalarAtoms &&
      projected_atoms <= kMaximumProjectedScalarAtoms && projected_atoms == *atom_sum &&
      *citation_bytes_claimed == *byte_sum && *claimed_digest == digest &&
      fits(projection, *budget);
  if (!consistent) {
    return "the research projection selection policy or capacity accounting is invalid";
  }

  const std::string* native = internal::string_member(projection, "nativeCompletionStatus");
  if (native == nullptr) return "the research projection has no native completion state";
  const std::string* completion = internal::string_member(projection, "completionStatus");
  if (completion == nullptr) return "the research projection has no completion state";

  const std::string* mode = internal::string_member(projection, "selectionMode");
  constexpr std::string_view kOmitted =
      "the bounded research projection omitted required canonical evidence";
  if (mode != nullptr && *mode == kVerifiedComparison &&
      (omitted_records != 0 || omitted_atoms != 0)) {
    return kOmitted;
  }
  if ((mode == nullptr || *mode != kQualifiedSelection) && *native == "complete") {
    const Json* coverage = internal::array_member(projection, "coverage");
    const bool covered =
        coverage != nullptr &&
        all_required_covered(internal::elements(*coverage));
    if (!covered || *completion != *native) return kOmitted;
  }
  return std::nullopt;
}

}  // namespace vask::turns::runtime
