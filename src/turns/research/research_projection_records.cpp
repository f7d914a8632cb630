#include "turns/research/research_projection_records.hpp"

#include <limits>

#include "turns/research/internal/json_members.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

bool is_required(const Json& requirement) {
  const Json* required = internal::member(requirement, "required");
  return required == nullptr || !required->is_boolean() || required->get<bool>();
}

}  // namespace

std::optional<std::vector<std::uint64_t>> scalar_atom_counts(std::span<const Json> records) {
  std::vector<std::uint64_t> counts;
  counts.reserve(records.size());
  for (const Json& record : records) {
    const Json* atoms = internal::array_member(record, "scalarAtoms");
    if (atoms == nullptr) return std::nullopt;
    counts.push_back(atoms->size());
  }
  return counts;
}

std::optional<std::uint64_t> scalar_atom_total(std::span<const Json> records) {
  const auto counts = scalar_atom_counts(records);
  if (!counts) return std::nullopt;
  std::uint64_t total = 0;
  for (const std::uint64_t count : *counts) {
    if (count > std::numeric_limits<std::uint64_t>::max() - total) return std::nullopt;
    total += count;
  }
  return total;
}

bool all_required_covered(std::span<const Json> requirements) {
  for (const Json& requirement : requirements) {
    if (!is_required(requirement)) continue;
    const Json* covered = internal::member(requirement, "covered");
    if (covered == nullptr || !covered->is_boolean() || !covered->get<bool>()) return false;
  }
  return true;
}

std::vector<std::string> evidence_id_list(std::span<const Json> records) {
  std::vector<std::string> ids;
  for (const Json& record : records) {
    if (const std::string* id = internal::string_member(record, "evidenceId")) ids.push_back(*id);
  }
  return ids;
}

std::vector<const Json*> evidence_lists_by_requirement(std::span<const Json> requirements,
                                                       bool required) {
  std::vector<const Json*> lists;
  for (const Json& requirement : requirements) {
    if (is_required(requirement) != required) continue;
    if (const Json* ids = internal::array_member(requirement, "evidenceIds")) lists.push_back(ids);
  }
  return lists;
}

}  // namespace vask::turns::runtime
