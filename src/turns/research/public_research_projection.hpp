// The public research projection: the bounded view of a `web.public.research` result that the
// content model is shown. It carries the plan's identity, the verified evidence that fits a byte
// budget (chosen round robin over the coverage order), the coverage recomputed over that evidence
// alone, exact accounting of what was left out, the model's instructions and a digest of the
// selection rule. Building fails closed: a result that cannot be projected within its limits has
// no projection. Pure functions, except that the budget reads this machine's hardware profile.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

inline constexpr std::uint64_t kMaximumProjectedScalarAtoms = 64;
inline constexpr std::uint64_t kMaximumCanonicalScalarAtoms = 256;
// The budget of the smallest context the content model runs with (8,192 tokens, 2,048 of them
// for the answer): below it not even the smallest plan's projection with one item would fit.
inline constexpr std::uint64_t kMinimumProjectionByteBudget = 13056;

using SelectedEvidenceIds = std::set<std::string, std::less<>>;

// The byte budget for a context of `effective_context_tokens` of which `answer_output_tokens` are
// kept for the answer: 3 × (clamp(T, 4096, 32768) − A − 256) − 4608 bytes, each subtraction
// stopping at 0, and never below kMinimumProjectionByteBudget.
std::uint64_t research_projection_byte_budget(std::uint32_t effective_context_tokens,
                                              std::uint32_t answer_output_tokens);

// The projection of `research_result` within the budget of this machine's local context
// capacity, measured afresh; nothing when it cannot be built or its base does not fit.
std::optional<foundation::Json> compact_public_research_context(
    const foundation::Json& research_result);

// The same within `byte_budget` bytes of compact JSON.
std::optional<foundation::Json> compact_public_research_context_with_budget(
    const foundation::Json& research_result, std::uint64_t byte_budget);

// One projection of `research_result` with `selected_items` (compact evidence items, in selection
// order, whose ids are `selected`); `items` maps every usable evidence id to its item. Nothing when
// an evidence record or selected item lacks its scalar atoms, more than 64 atoms are selected, a
// coverage entry is malformed, or a required key of the result is missing. The size is not checked.
std::optional<foundation::Json> build_public_research_projection(
    const foundation::Json& research_result, std::uint64_t evidence_record_count,
    std::span<const foundation::Json> coverage,
    const std::map<std::string, foundation::Json, std::less<>>& items,
    const SelectedEvidenceIds& selected, std::span<const foundation::Json> selected_items,
    std::uint64_t byte_budget);

// Lower-case hex SHA-256 of the compact selection policy record naming `selected` (in byte order),
// the projected atom count and the budget.
std::string research_projection_selection_policy_digest(const SelectedEvidenceIds& selected,
                                                         std::uint64_t projected_scalar_atoms,
                                                         std::uint64_t byte_budget);

// Nothing when `projection` is internally consistent (accounting, limits, digest, size and
// completion state), else the fixed sentence of the first check that fails.
std::optional<std::string_view> validate_public_research_projection_integrity(
    const foundation::Json& projection);

}  // namespace vask::turns::runtime
