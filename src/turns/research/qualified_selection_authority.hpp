// The qualified selection authority: which candidates of a qualified-selection research run the
// verified evidence supports, each with its primary provider result, evidence, citations and
// criteria. It is the only source a presented selection (the numbered options later turns resolve
// follow-ups against) is built from; the content model chooses only the order. Options and
// selections get identities derived from their content. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "routing/facts/presented_selection.hpp"

namespace vask::turns::runtime {

struct QualifiedSelectionCandidateAuthority {
  std::string candidate_id;
  std::string canonical_result_id;  // the primary provider result
  std::vector<std::string> canonical_evidence_ids;  // ascending, 1 to 16
  std::vector<std::string> citation_urls;           // ascending, 1 to 8
  std::vector<std::string> supported_criteria;      // ascending, 1 to 24
  std::vector<std::string> unverified_criteria;     // ascending, at most 24
  std::uint64_t retrieved_at_unix_ms = 0;           // of the primary provider result
};

struct QualifiedSelectionAuthority {
  std::string plan_id;
  std::string query_plan_digest;
  std::optional<std::string> selected_provider;           // absent for confirmed no results
  std::optional<std::string> selected_result_set_digest;  // likewise
  std::uint64_t retrieved_at_unix_ms = 0;  // the latest provider result; 0 without any
  std::map<std::string, QualifiedSelectionCandidateAuthority, std::less<>> candidates;
  std::uint16_t requested_candidate_count = 0;  // 1 to 65535
  bool confirmed_no_results = false;
};

// The authority of a qualified-selection `projection` and the model's evidence `mapping` exactly
// as received. Candidates the evidence does not support are left out silently; of the rest at most
// the requested count (those with the smallest ids) are kept, and fewer while their presented
// selection would not be a valid trusted record. Errors: the policy's and the adjudication's
// sentences unchanged, or the fixed sentence of the first failing check (for example "the
// qualified selection authority exceeds trusted-state capacity").
std::expected<QualifiedSelectionAuthority, std::string_view> qualified_selection_authority(
    const foundation::Json& projection, const foundation::Json& mapping);

// The presented selection of `authority` with its candidates in `ordered_candidate_ids` order.
// Errors: "the qualified selection candidate order is invalid" for a ranking claim, a repeated or
// unknown id, or a number of ids other than min(candidates, requested count); "the derived
// qualified selection failed trusted-state validation" when the result is not a valid trusted
// record (for example more than 20 requested options).
std::expected<routing::facts::TrustedPresentedSelection, std::string_view>
build_qualified_presented_selection(const QualifiedSelectionAuthority& authority,
                                    std::span<const std::string> ordered_candidate_ids,
                                    bool ranking_claim);

// `prefix` followed by the lower-case hex SHA-256 of the compact JSON text of `identity`, its
// members in insertion order.
std::string derive_presented_identity(std::string_view prefix, const foundation::Json& identity);

// Whether `text` may be shown as a criterion: not empty, no surrounding Unicode white space, at
// most 512 bytes, no control character (below U+0020 or U+007F to U+009F).
bool qualified_selection_criterion_is_presentable(std::string_view text);

}  // namespace vask::turns::runtime
