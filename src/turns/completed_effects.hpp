// The side effects that really happened during a turn: one entry per native execution whose
// receipt was verified against its capability's registration. A set starts empty (schema version
// 0) and only grows; recording the same receipt again with the same evidence adds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "foundation/record.hpp"
#include "routing/capability_manifest.hpp"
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

  // Records the effect of a receipt verified against its capability's registration. Checks, in
  // order, the first failure ending the call with its text and the set unchanged:
  //  the descriptor's completion localization key (its error's display text when it has none);
  //  "completed effect localization is not bound to the capability manifest" (key differs);
  //  "completed effect receipt is not bound to the capability manifest" (capability, executor
  //    or resolver id differs or is missing);
  //  "completed effect expectation digest is missing";
  //  the receipt's semantic integrity against its own expectation digest (its text unchanged);
  //  "completed effect postcondition evidence is missing";
  //  "completed effect postcondition evidence is invalid" (does not read as semantic evidence);
  //  "completed effect evidence is not bound to the manifest verifier";
  //  "completed effect artifact digest is invalid" (a string nativeResult.contentSha256 that is
  //    not 64 lower-case hexadecimal digits);
  //  "completed effect evidence digest is missing";
  //  "completed effect receipt identifier is already bound to different evidence".
  // An effect equal to the one already held for the receipt id succeeds and adds nothing;
  // otherwise the effect is appended and the schema version becomes 1.
  ContractCheck record_verified_receipt(const execution::receipts::NativeReceipt& receipt,
                                        const routing::CapabilityDescriptor& descriptor,
                                        std::string_view localization_key);

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompletedEffectSetV1;
    return closed_record("CompletedEffectSetV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::effects, "effects"));
  }
};

}  // namespace vask::turns
