// Small fixed rules over the JSON records of a research projection: how scalar atoms are counted,
// when requirements count as covered, and which evidence ids are offered in which order. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// The length of each record's "scalarAtoms" array, in order; nothing at the first record
// without such an array.
std::optional<std::vector<std::uint64_t>> scalar_atom_counts(
    std::span<const foundation::Json> records);

// The sum of those lengths; nothing when a record has no "scalarAtoms" array or the sum
// overflows. An empty array counts 0.
std::optional<std::uint64_t> scalar_atom_total(std::span<const foundation::Json> records);

// Whether every requirement record has "required" exactly false or "covered" exactly true; a
// "required" that is missing or not a boolean counts as true. True for no records.
bool all_required_covered(std::span<const foundation::Json> requirements);

// The text "evidenceId" of every record, in order; other records are skipped.
std::vector<std::string> evidence_id_list(std::span<const foundation::Json> records);

// The "evidenceIds" array of every requirement whose "required" equals `required` (missing or not
// a boolean counts as true), in order; records without such an array are skipped.
std::vector<const foundation::Json*> evidence_lists_by_requirement(
    std::span<const foundation::Json> requirements, bool required);

}  // namespace vask::turns::runtime
