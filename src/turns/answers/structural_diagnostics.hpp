// The digest-only diagnostic of a failed structured-output parse: which contract and schema (by
// digest) the model answered, and the failing schema paths and fixed validation codes. It never
// holds model text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::turns::answers {

struct StructuralDiagnosticSetV1 {
  std::uint16_t schema_version = 1;
  std::string attempt_kind;     // a fixed name, e.g. "initial"
  std::int64_t model_step = 0;
  std::string contract_digest;  // see structured_contract_digests
  std::string schema_digest;
  std::vector<std::string> field_paths;
  std::vector<std::string> validation_codes;  // fixed codes

  friend bool operator==(const StructuralDiagnosticSetV1&,
                         const StructuralDiagnosticSetV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuralDiagnosticSetV1;
    return closed_record("StructuralDiagnosticSetV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::attempt_kind, "attemptKind"),
                         required(&T::model_step, "modelStep"),
                         required(&T::contract_digest, "contractDigest"),
                         required(&T::schema_digest, "schemaDigest"),
                         required(&T::field_paths, "fieldPaths"),
                         required(&T::validation_codes, "validationCodes"));
  }
};

}  // namespace vask::turns::answers
