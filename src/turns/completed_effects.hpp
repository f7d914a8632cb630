// The side effects that really happened during a turn: one entry per native execution whose
// receipt was verified against its capability's registration. A set starts empty (schema version
// 0) and only grows; recording the same receipt again with the same evidence adds nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns {

struct CompletedEffectV1 {
  std::string receipt_id;
  std::string capability_id;
  std::string localization_key;  // the capability's completion localisation key
  std::string effect_digest;
  std::string evidence_digest;
  std::optional<std::string> artifact_id;
  std::optional<std::string> artifact_sha256;           // 64 lower-case hexadecimal digits
  std::optional<std::string> native_identifier_sha256;  // SHA-256 of the native identifier

  friend bool operator==(const CompletedEffectV1&, const CompletedEffectV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompletedEffectV1;
    return closed_record(
        "CompletedEffectV1",
        required(&T::receipt_id, "receiptId"),
        required(&T::capability_id, "capabilityId"),
        required(&T::localization_key, "localizationKey"),
        required(&T::effect_digest, "effectDigest"),
        required(&T::evidence_digest, "evidenceDigest"),
        optional(&T::artifact_id, "artifactId").omit_when_absent(),
        optional(&T::artifact_sha256, "artifactSha256").omit_when_absent(),
        optional(&T::native_identifier_sha256, "nativeIdentifierSha256").omit_when_absent());
  }
};

struct CompletedEffectSetV1 {
  std::uint16_t schema_version = 0;  // 1 once an effect was appended
  std::vector<CompletedEffectV1> effects;  // recording order, one per receipt id

  friend bool operator==(const CompletedEffectSetV1&, const CompletedEffectSetV1&) = default;

  // Adds `effect` unless an equal one is already held (success, nothing changes). An effect with
  // the same receipt id and other evidence is refused with "completed effect receipt identifier
  // is already bound to different evidence" and the set is left as it was.
  ContractCheck record(CompletedEffectV1 effect);

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompletedEffectSetV1;
    return closed_record("CompletedEffectSetV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::effects, "effects"));
  }
};

// Builds the effect of a native receipt given as its JSON object: receiptId, capabilityId,
// effectDigest and evidenceDigest copied, the artifact id and digest and the native identifier
// taken from its nativeResult. Requires: the receipt was already checked against its
// capability's registration and postcondition verifier. Fails with "completed effect artifact
// digest is invalid" (a string contentSha256 that is not 64 lower-case hexadecimal digits) or
// "completed effect evidence digest is missing"; a receipt member of the wrong type is reported
// as "completed effect receipt is not bound to the capability manifest".
std::expected<CompletedEffectV1, std::string> completed_effect_from_receipt(
    const foundation::Json& receipt, std::string localization_key);

}  // namespace vask::turns
