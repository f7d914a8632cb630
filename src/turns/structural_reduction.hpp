// A structural reduction: native code left out or moved parts of a model-authored structure for
// one capability, bound to the digest of the receipt that documents the change. Carried by turn
// results, turn errors and persisted evidence, and validated again before a stored turn replays.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns {

enum class StructuralReductionKindV1 { omitted, repositioned };

constexpr auto enum_texts(StructuralReductionKindV1) {
  using enum StructuralReductionKindV1;
  return std::to_array<foundation::EnumText<StructuralReductionKindV1>>(
      {{omitted, "omitted"}, {repositioned, "repositioned"}});
}

struct StructuralReductionV1 {
  std::uint16_t schema_version = 1;
  std::string capability_id;
  StructuralReductionKindV1 kind = StructuralReductionKindV1::omitted;
  std::vector<std::string> affected_schema_paths;  // at most 32 listed
  std::uint16_t affected_path_count = 0;           // all affected paths, listed or not
  bool paths_truncated = false;                    // more were affected than are listed
  std::string receipt_sha256;

  friend bool operator==(const StructuralReductionV1&, const StructuralReductionV1&) = default;

  // Success, or "structural reduction evidence is invalid" (version, capability id, digest, path
  // counts) or "structural reduction schema path is invalid" (a malformed or repeated path).
  ContractCheck validate() const;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuralReductionV1;
    return closed_record("StructuralReductionV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::capability_id, "capabilityId"),
                         required(&T::kind, "kind"),
                         required(&T::affected_schema_paths, "affectedSchemaPaths"),
                         required(&T::affected_path_count, "affectedPathCount"),
                         required(&T::paths_truncated, "pathsTruncated"),
                         required(&T::receipt_sha256, "receiptSha256"));
  }
};

}  // namespace vask::turns
