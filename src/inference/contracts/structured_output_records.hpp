// What a grammar projection removed from a schema and what one grammar-constrained completion
// did, in the JSON forms receipts store. These records are closed: unknown members refuse the
// read; absent optional members are left out when written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"

namespace vask::inference::contracts {

inline constexpr std::string_view kRelaxationDisposition =
    "removed_from_grammar_projection_authoritative_validation_retained";
inline constexpr std::string_view kDefaultSchemaIdentifier =
    "vask.local_structured_output.unregistered.v1";
inline constexpr std::string_view kConstraintInitialized = "constraint_initialized";

// One bound the projection removed: a numeric bound (maxLength, maxItems, maxProperties) or
// uniqueItems.
struct StructuredOutputConstraintRelaxation {
  std::string schema_path;
  std::string keyword;
  std::optional<std::uint64_t> original_bound;
  std::optional<bool> original_boolean;
  std::string disposition{kRelaxationDisposition};

  friend bool operator==(const StructuredOutputConstraintRelaxation&,
                         const StructuredOutputConstraintRelaxation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuredOutputConstraintRelaxation;
    return closed_record("StructuredOutputConstraintRelaxation",
                         required(&T::schema_path, "schemaPath"),
                         required(&T::keyword, "keyword"),
                         optional(&T::original_bound, "originalBound").omit_when_absent(),
                         optional(&T::original_boolean, "originalBoolean").omit_when_absent(),
                         required(&T::disposition, "disposition"));
  }
};

// The projection's summary that travels in a request; no JSON form of its own.
struct StructuredOutputProjectionDiagnostics {
  std::string authoritative_schema_sha256;
  std::string grammar_projection_sha256;
  std::string stripped_constraint_digest;
  std::vector<StructuredOutputConstraintRelaxation> stripped_constraints;  // at most 64
  std::uint32_t grammar_projection_bytes = 0;
  std::uint32_t stripped_constraint_count = 0;  // all relaxations, kept or not

  friend bool operator==(const StructuredOutputProjectionDiagnostics&,
                         const StructuredOutputProjectionDiagnostics&) = default;
};

enum class StructuredOutputConstraintPayloadKind { json_schema, gbnf };

constexpr auto enum_texts(StructuredOutputConstraintPayloadKind) {
  using enum StructuredOutputConstraintPayloadKind;
  return std::to_array<foundation::EnumText<StructuredOutputConstraintPayloadKind>>(
      {{json_schema, "json_schema"}, {gbnf, "gbnf"}});
}

struct StructuredOutputObserverCheckpoint {
  std::string checkpoint_id;
  std::uint32_t finite_logit_count = 0;

  friend bool operator==(const StructuredOutputObserverCheckpoint&,
                         const StructuredOutputObserverCheckpoint&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuredOutputObserverCheckpoint;
    return closed_record("StructuredOutputObserverCheckpoint",
                         required(&T::checkpoint_id, "checkpointId"),
                         required(&T::finite_logit_count, "finiteLogitCount"));
  }
};

// Stored and read back; this system never produces one.
struct StructuredOutputObserverDiagnostics {
  std::uint16_t schema_version = 0;
  std::uint32_t selected_token_count = 0;
  std::uint32_t copied_distribution_count = 0;
  std::uint32_t minimum_finite_logit_count = 0;
  bool final_eog_admissible = false;
  bool final_json_closed = false;
  bool desynchronized = false;
  std::uint64_t elapsed_micros = 0;
  std::vector<StructuredOutputObserverCheckpoint> checkpoints;

  friend bool operator==(const StructuredOutputObserverDiagnostics&,
                         const StructuredOutputObserverDiagnostics&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuredOutputObserverDiagnostics;
    return closed_record("StructuredOutputObserverDiagnostics",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::selected_token_count, "selectedTokenCount"),
                         required(&T::copied_distribution_count, "copiedDistributionCount"),
                         required(&T::minimum_finite_logit_count, "minimumFiniteLogitCount"),
                         required(&T::final_eog_admissible, "finalEogAdmissible"),
                         required(&T::final_json_closed, "finalJsonClosed"),
                         required(&T::desynchronized, "desynchronized"),
                         required(&T::elapsed_micros, "elapsedMicros"),
                         required(&T::checkpoints, "checkpoints"));
  }
};

// What one grammar-constrained completion did: which schema, which grammar, what was relaxed.
struct StructuredOutputDiagnostics {
  std::string authoritative_schema_sha256;
  std::string grammar_projection_sha256;
  std::uint32_t grammar_projection_bytes = 0;
  std::optional<std::string> emitted_gbnf_sha256;
  std::uint32_t grammar_bytes = 0;
  std::optional<StructuredOutputConstraintPayloadKind> constraint_payload_kind;
  std::optional<std::string> constraint_payload_sha256;
  std::optional<std::uint32_t> constraint_payload_bytes;
  std::string schema_identifier;
  std::optional<std::string> converter_identity;
  std::uint32_t stripped_constraint_count = 0;
  std::string stripped_constraint_digest;
  std::vector<StructuredOutputConstraintRelaxation> stripped_constraints;
  std::uint32_t largest_bounded_repetition = 0;
  std::string backend_identity;
  std::string initialization_stage;
  std::optional<StructuredOutputObserverDiagnostics> observer;

  friend bool operator==(const StructuredOutputDiagnostics&,
                         const StructuredOutputDiagnostics&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StructuredOutputDiagnostics;
    return closed_record(
        "StructuredOutputDiagnostics",
        required(&T::authoritative_schema_sha256, "authoritativeSchemaSha256"),
        required(&T::grammar_projection_sha256, "grammarProjectionSha256"),
        required(&T::grammar_projection_bytes, "grammarProjectionBytes"),
        optional(&T::emitted_gbnf_sha256, "emittedGbnfSha256").omit_when_absent(),
        required(&T::grammar_bytes, "grammarBytes"),
        optional(&T::constraint_payload_kind, "constraintPayloadKind").omit_when_absent(),
        optional(&T::constraint_payload_sha256, "constraintPayloadSha256").omit_when_absent(),
        optional(&T::constraint_payload_bytes, "constraintPayloadBytes").omit_when_absent(),
        required(&T::schema_identifier, "schemaIdentifier"),
        optional(&T::converter_identity, "converterIdentity").omit_when_absent(),
        required(&T::stripped_constraint_count, "strippedConstraintCount"),
        required(&T::stripped_constraint_digest, "strippedConstraintDigest"),
        defaulted(&T::stripped_constraints, "strippedConstraints").omit_when_empty(),
        required(&T::largest_bounded_repetition, "largestBoundedRepetition"),
        required(&T::backend_identity, "backendIdentity"),
        required(&T::initialization_stage, "initializationStage"),
        optional(&T::observer, "observer").omit_when_absent());
  }
};

}  // namespace vask::inference::contracts
