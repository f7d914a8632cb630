// A research scalar atom: one number read out of the text of one piece of public evidence, with
// the identity and digest of that source and the place the number stands in it. These are the
// records and their JSON form only; reading checks the form, not the values' domains.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "execution/web/observations/normalized_decimal.hpp"
#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::observations {

// The written form in which the number was recognised.
enum class ResearchScalarSyntax {
  decimal,
  fraction,
  out_of_scale,
  percentage,
  currency,
  unit,
  count
};

constexpr auto enum_texts(ResearchScalarSyntax) {
  using enum ResearchScalarSyntax;
  return std::to_array<foundation::EnumText<ResearchScalarSyntax>>({{decimal, "decimal"},
                                                                    {fraction, "fraction"},
                                                                    {out_of_scale, "out_of_scale"},
                                                                    {percentage, "percentage"},
                                                                    {currency, "currency"},
                                                                    {unit, "unit"},
                                                                    {count, "count"}});
}

// The source an atom was read from, as its public evidence names it.
struct ResearchCanonicalSourceIdentity {
  std::string canonical_url;
  std::string canonical_origin;
  std::string destination_binding;  // SHA-256 hex of canonical_url

  friend bool operator==(const ResearchCanonicalSourceIdentity&,
                         const ResearchCanonicalSourceIdentity&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchCanonicalSourceIdentity;
    return closed_record("ResearchCanonicalSourceIdentity",
                         required(&T::canonical_url, "canonicalUrl"),
                         required(&T::canonical_origin, "canonicalOrigin"),
                         required(&T::destination_binding, "destinationBinding"));
  }
};

// Where in the source the number stands: a byte span of its text, or one field of a structured
// source record.
struct ResearchScalarLocator {
  struct TextSpan {
    static constexpr std::string_view tag = "text_span";
    // No default member initializers: g++ would then not see the alternative as
    // default-constructible inside its enclosing union. Value-initialize it instead.
    std::uint32_t start_byte;
    std::uint32_t end_byte;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      using T = TextSpan;
      return closed_record("TextSpan", required(&T::start_byte, "start_byte"),
                           required(&T::end_byte, "end_byte"));
    }
  };

  struct StructuredField {
    static constexpr std::string_view tag = "structured_field";
    std::string canonical_field_path;
    std::string serialized_value_digest;

    friend bool operator==(const StructuredField&, const StructuredField&) = default;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      using T = StructuredField;
      return closed_record("StructuredField",
                           required(&T::canonical_field_path, "canonical_field_path"),
                           required(&T::serialized_value_digest, "serialized_value_digest"));
    }
  };

  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view union_name = "ResearchScalarLocator";
  std::variant<TextSpan, StructuredField> alternative;

  friend bool operator==(const ResearchScalarLocator&, const ResearchScalarLocator&) = default;
};

// Why a structured value can be trusted: a field of a structured record, or a first-party source
// contract.
struct ResearchScalarProviderProvenance {
  using StructuredField = ResearchScalarLocator::StructuredField;

  struct AuthoritativeFirstParty {
    static constexpr std::string_view tag = "authoritative_first_party";
    std::string source_contract_id;
    std::string source_contract_digest;

    friend bool operator==(const AuthoritativeFirstParty&,
                           const AuthoritativeFirstParty&) = default;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      using T = AuthoritativeFirstParty;
      return closed_record("AuthoritativeFirstParty",
                           required(&T::source_contract_id, "source_contract_id"),
                           required(&T::source_contract_digest, "source_contract_digest"));
    }
  };

  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view union_name = "ResearchScalarProviderProvenance";
  std::variant<StructuredField, AuthoritativeFirstParty> alternative;

  friend bool operator==(const ResearchScalarProviderProvenance&,
                         const ResearchScalarProviderProvenance&) = default;
};

}  // namespace vask::execution::web::observations

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json,
                        execution::web::observations::ResearchScalarLocator& out) {
  return execution::web::observations::read_tagged_union(json, out);
}

template <>
inline Json write_from(const execution::web::observations::ResearchScalarLocator& value) {
  return execution::web::observations::write_tagged_union(value);
}

template <>
inline Status read_into(const Json& json,
                        execution::web::observations::ResearchScalarProviderProvenance& out) {
  return execution::web::observations::read_tagged_union(json, out);
}

template <>
inline Json write_from(
    const execution::web::observations::ResearchScalarProviderProvenance& value) {
  return execution::web::observations::write_tagged_union(value);
}

}  // namespace vask::foundation::record_detail

namespace vask::execution::web::observations {

// The authority that supplied a structured value.
struct ResearchScalarProvider {
  std::string provider_id;
  ResearchScalarProviderProvenance provenance;

  friend bool operator==(const ResearchScalarProvider&, const ResearchScalarProvider&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchScalarProvider;
    return closed_record("ResearchScalarProvider", required(&T::provider_id, "providerId"),
                         required(&T::provenance, "provenance"));
  }
};

// One number read from one evidence record's source text. Every member is always written, an
// absent one as null.
struct ResearchScalarAtom {
  std::uint16_t schema_version = 0;
  std::uint16_t canonical_evidence_schema_version = 0;
  std::uint16_t evidence_normalization_version = 0;
  std::uint16_t scalar_parser_version = 0;
  std::string atom_id;
  std::string evidence_id;  // the evidence record the atom was read from
  ResearchCanonicalSourceIdentity canonical_source;
  std::string source_digest;  // SHA-256 hex of the source text
  ResearchScalarLocator locator;
  ResearchScalarSyntax syntax = ResearchScalarSyntax::decimal;
  NormalizedDecimal value;
  std::optional<NormalizedDecimal> scale;
  std::optional<std::string> unit;
  std::optional<ResearchScalarProvider> provider;
  std::uint64_t retrieved_at_unix_ms = 0;
  std::optional<std::string> source_timestamp;

  friend bool operator==(const ResearchScalarAtom&, const ResearchScalarAtom&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchScalarAtom;
    return closed_record(
        "ResearchScalarAtom", required(&T::schema_version, "schemaVersion"),
        required(&T::canonical_evidence_schema_version, "canonicalEvidenceSchemaVersion"),
        required(&T::evidence_normalization_version, "evidenceNormalizationVersion"),
        required(&T::scalar_parser_version, "scalarParserVersion"), required(&T::atom_id, "atomId"),
        required(&T::evidence_id, "evidenceId"), required(&T::canonical_source, "canonicalSource"),
        required(&T::source_digest, "sourceDigest"), required(&T::locator, "locator"),
        required(&T::syntax, "syntax"), required(&T::value, "value"), optional(&T::scale, "scale"),
        optional(&T::unit, "unit"), optional(&T::provider, "provider"),
        required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"),
        optional(&T::source_timestamp, "sourceTimestamp"));
  }
};

}  // namespace vask::execution::web::observations
