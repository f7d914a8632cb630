#include "execution/web/observations/scalar_atom_derivation.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "execution/web/observations/scalar_atom_shapes.hpp"
#include "execution/web/observations/scalar_scanner.hpp"
#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::observations {
namespace {

using foundation::Json;
using Error = ResearchScalarAtomError;
using Check = std::expected<void, Error>;

constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kMaxProviderIdentifierBytes = 160;
constexpr std::size_t kMaxSourceTimestampBytes = 64;
constexpr std::size_t kMaxUnitLetters = 8;

bool is_identifier_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

bool is_identifier(std::string_view text, std::size_t max_bytes) {
  return !text.empty() && text.size() <= max_bytes &&
         std::ranges::all_of(text, is_identifier_character);
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

bool is_currency_unit(std::string_view unit) {
  if (unit == "$" || unit == "\xC2\xA3" || unit == "\xC2\xA5" || unit == "\xE2\x82\xAC") {
    return true;
  }
  return unit.size() == 3 && std::ranges::all_of(unit, is_upper);
}

bool is_character_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

Check validate_evidence_input(std::string_view evidence_id,
                              const retrieval::PublicSourceEvidence& evidence) {
  if (!is_identifier(evidence_id, kMaxEvidenceIdentifierBytes)) {
    return std::unexpected(Error::InvalidEvidenceIdentity);
  }
  if (!evidence.validate_integrity() ||
      !valid_canonical_source_identity(canonical_source_identity_of(evidence))) {
    return std::unexpected(Error::InvalidCanonicalEvidence);
  }
  if (evidence.text.size() > kMaxScalarParserBytes) {
    return std::unexpected(Error::ParserByteBoundExceeded);
  }
  return {};
}

bool fits_syntax(const ResearchScalarAtom& atom) {
  using Syntax = ResearchScalarSyntax;
  const auto& scale = atom.scale;
  const auto& unit = atom.unit;
  switch (atom.syntax) {
    case Syntax::decimal:
      return !scale && !unit;
    case Syntax::fraction:
    case Syntax::out_of_scale:
      return scale && !scale->is_zero() && !scale->is_negative() && !unit;
    case Syntax::percentage:
      return scale && scale->text() == "100" && unit == "%";
    case Syntax::currency:
      return !scale && unit && is_currency_unit(*unit);
    case Syntax::unit:
      return !scale && unit && !unit->empty() && unit->size() <= kMaxUnitLetters &&
             std::ranges::all_of(*unit, is_lower);
    case Syntax::count:
      return !scale && !unit && atom.value.text().find_first_of(".-") == std::string::npos;
  }
  return false;
}

bool valid_locator(const ResearchScalarLocator& locator) {
  if (const auto* span = std::get_if<ResearchScalarLocator::TextSpan>(&locator.alternative)) {
    return span->start_byte < span->end_byte;
  }
  const auto& field = std::get<ResearchScalarLocator::StructuredField>(locator.alternative);
  return valid_canonical_json_pointer(field.canonical_field_path) &&
         foundation::is_lower_hex_digest(field.serialized_value_digest);
}

Check validate_provider(const ResearchScalarProvider& provider) {
  bool valid = is_identifier(provider.provider_id, kMaxProviderIdentifierBytes);
  std::visit(
      [&](const auto& provenance) {
        using P = std::decay_t<decltype(provenance)>;
        if constexpr (std::is_same_v<P,
                                     ResearchScalarProviderProvenance::AuthoritativeFirstParty>) {
          valid = valid &&
                  is_identifier(provenance.source_contract_id, kMaxProviderIdentifierBytes) &&
                  foundation::is_lower_hex_digest(provenance.source_contract_digest);
        } else {
          valid = valid && valid_canonical_json_pointer(provenance.canonical_field_path) &&
                  foundation::is_lower_hex_digest(provenance.serialized_value_digest);
        }
      },
      provider.provenance.alternative);
  if (!valid) return std::unexpected(Error::InvalidAtomIdentity);
  return {};
}

Check validate_atom_seed(const ResearchScalarAtom& atom) {
  const auto& timestamp = atom.source_timestamp;
  if (!is_identifier(atom.evidence_id, kMaxEvidenceIdentifierBytes) ||
      !foundation::is_lower_hex_digest(atom.source_digest) ||
      !valid_canonical_source_identity(atom.canonical_source) || atom.retrieved_at_unix_ms == 0 ||
      (timestamp && (timestamp->empty() || timestamp->size() > kMaxSourceTimestampBytes ||
                     foundation::has_control_character(*timestamp))) ||
      !fits_syntax(atom)) {
    return std::unexpected(Error::InvalidAtomIdentity);
  }
  if (!valid_locator(atom.locator)) return std::unexpected(Error::InvalidLocator);
  if (atom.provider) return validate_provider(*atom.provider);
  return {};
}

Json optional_text(const auto& value) {
  if (!value) return Json(nullptr);
  if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, NormalizedDecimal>) {
    return Json(value->text());
  } else {
    return Json(*value);
  }
}

Json structured_field_json(const ResearchScalarLocator::StructuredField& field) {
  Json object = Json::object();
  object["kind"] = "structured_field";
  object["canonical_field_path"] = field.canonical_field_path;
  object["serialized_value_digest"] = field.serialized_value_digest;
  return object;
}

Json locator_json(const ResearchScalarLocator& locator) {
  if (const auto* span = std::get_if<ResearchScalarLocator::TextSpan>(&locator.alternative)) {
    Json object = Json::object();
    object["kind"] = "text_span";
    object["start_byte"] = span->start_byte;
    object["end_byte"] = span->end_byte;
    return object;
  }
  return structured_field_json(
      std::get<ResearchScalarLocator::StructuredField>(locator.alternative));
}

Json provider_json(const ResearchScalarProvider& provider) {
  Json provenance = std::visit(
      [](const auto& alternative) {
        using P = std::decay_t<decltype(alternative)>;
        if constexpr (std::is_same_v<P,
                                     ResearchScalarProviderProvenance::AuthoritativeFirstParty>) {
          Json object = Json::object();
          object["kind"] = "authoritative_first_party";
          object["source_contract_id"] = alternative.source_contract_id;
          object["source_contract_digest"] = alternative.source_contract_digest;
          return object;
        } else {
          return structured_field_json(alternative);
        }
      },
      provider.provenance.alternative);
  Json object = Json::object();
  object["providerId"] = provider.provider_id;
  object["provenance"] = std::move(provenance);
  return object;
}

// The identity preimage: fixed keys in a fixed order, absent members as null.
Json identity_preimage(const ResearchScalarAtom& atom) {
  Json source = Json::object();
  source["canonicalUrl"] = atom.canonical_source.canonical_url;
  source["canonicalOrigin"] = atom.canonical_source.canonical_origin;
  source["destinationBinding"] = atom.canonical_source.destination_binding;

  Json object = Json::object();
  object["atomSchemaVersion"] = atom.schema_version;
  object["canonicalEvidenceSchemaVersion"] = atom.canonical_evidence_schema_version;
  object["evidenceNormalizationVersion"] = atom.evidence_normalization_version;
  object["scalarParserVersion"] = atom.scalar_parser_version;
  object["evidenceId"] = atom.evidence_id;
  object["canonicalSource"] = std::move(source);
  object["sourceDigest"] = atom.source_digest;
  object["locator"] = locator_json(atom.locator);
  object["syntax"] = foundation::enum_text(atom.syntax);
  object["value"] = atom.value.text();
  object["scale"] = optional_text(atom.scale);
  object["unit"] = optional_text(atom.unit);
  object["provider"] = atom.provider ? provider_json(*atom.provider) : Json(nullptr);
  return object;
}

}  // namespace

ResearchCanonicalSourceIdentity canonical_source_identity_of(
    const retrieval::PublicSourceEvidence& evidence) {
  return {evidence.canonical_url, evidence.canonical_origin, evidence.destination_binding};
}

std::expected<std::vector<ResearchScalarAtom>, ResearchScalarAtomError>
derive_research_scalar_atoms(std::string_view evidence_id,
                             const retrieval::PublicSourceEvidence& evidence) {
  if (auto valid = validate_evidence_input(evidence_id, evidence); !valid) {
    return std::unexpected(valid.error());
  }
  const std::string_view text = evidence.text;
  std::vector<ParsedScalar> scalars;
  std::size_t position = 0;
  while (position < text.size()) {
    // A scalar starts where the scanner is asked, so the test before it can come first: inside a
    // digit run it fails at once and the scan stays linear.
    if (is_scalar_boundary_before(text, position)) {
      if (auto scalar = parse_scalar_at(text, position);
          scalar && is_scalar_boundary_after(text, scalar->end)) {
        if (scalars.size() == kMaxScalarAtomsPerEvidence) {
          return std::unexpected(Error::AtomCountBoundExceeded);
        }
        position = scalar->end;
        scalars.push_back(std::move(*scalar));
        continue;
      }
    }
    position += foundation::unit_at(text, position).size();
  }

  std::vector<ResearchScalarAtom> atoms;
  atoms.reserve(scalars.size());
  for (ParsedScalar& scalar : scalars) {
    constexpr auto kMaxOffset = std::numeric_limits<std::uint32_t>::max();
    if (scalar.start > kMaxOffset || scalar.end > kMaxOffset) {
      return std::unexpected(Error::ParserByteBoundExceeded);
    }
    ResearchScalarAtom atom;
    atom.schema_version = kVersion;
    atom.canonical_evidence_schema_version = kVersion;
    atom.evidence_normalization_version = kVersion;
    atom.scalar_parser_version = kVersion;
    atom.evidence_id = std::string(evidence_id);
    atom.canonical_source = canonical_source_identity_of(evidence);
    atom.source_digest = evidence.text_digest;
    atom.locator.alternative = ResearchScalarLocator::TextSpan{
        static_cast<std::uint32_t>(scalar.start), static_cast<std::uint32_t>(scalar.end)};
    atom.syntax = scalar.syntax;
    atom.value = std::move(scalar.value);
    atom.scale = std::move(scalar.scale);
    atom.unit = std::move(scalar.unit);
    atom.retrieved_at_unix_ms = evidence.retrieved_at_unix_ms;
    atom.source_timestamp = evidence.source_timestamp;
    auto id = derive_research_scalar_atom_id(atom);
    if (!id) return std::unexpected(id.error());
    atom.atom_id = std::move(*id);
    atoms.push_back(std::move(atom));
  }
  return atoms;
}

std::expected<std::string, ResearchScalarAtomError> derive_research_scalar_atom_id(
    const ResearchScalarAtom& atom) {
  if (auto valid = validate_atom_seed(atom); !valid) return std::unexpected(valid.error());
  return "scalar_atom_" +
         foundation::sha256_hex(foundation::write_compact_json(identity_preimage(atom)));
}

std::expected<void, ResearchScalarAtomError> verify_research_scalar_atom(
    std::string_view evidence_id, const retrieval::PublicSourceEvidence& evidence,
    const ResearchScalarAtom& atom) {
  if (auto valid = validate_evidence_input(evidence_id, evidence); !valid) return valid;
  if (auto valid = validate_atom_seed(atom); !valid) return valid;
  const bool versions_match =
      atom.schema_version == kVersion && atom.canonical_evidence_schema_version == kVersion &&
      atom.evidence_normalization_version == kVersion && atom.scalar_parser_version == kVersion;
  if (!versions_match || atom.evidence_id != evidence_id ||
      atom.canonical_source != canonical_source_identity_of(evidence) ||
      atom.source_digest != evidence.text_digest ||
      atom.retrieved_at_unix_ms != evidence.retrieved_at_unix_ms ||
      atom.source_timestamp != evidence.source_timestamp) {
    return std::unexpected(Error::AtomMismatch);
  }
  const auto* span = std::get_if<ResearchScalarLocator::TextSpan>(&atom.locator.alternative);
  if (span == nullptr) return std::unexpected(Error::StructuredFieldRequiresRecord);

  const std::string_view text = evidence.text;
  const std::size_t start = span->start_byte;
  const std::size_t end = span->end_byte;
  if (start >= end || end > text.size() || !is_character_boundary(text, start) ||
      !is_character_boundary(text, end) || !is_scalar_boundary_before(text, start) ||
      !is_scalar_boundary_after(text, end)) {
    return std::unexpected(Error::InvalidLocator);
  }
  if (atom.provider) return std::unexpected(Error::AtomMismatch);

  const std::string_view slice = text.substr(start, end - start);
  const auto scalar = parse_scalar_at(slice, 0);
  if (!scalar || scalar->start != 0 || scalar->end != slice.size() ||
      scalar->syntax != atom.syntax || scalar->value != atom.value || scalar->scale != atom.scale ||
      scalar->unit != atom.unit) {
    return std::unexpected(Error::AtomMismatch);
  }
  auto id = derive_research_scalar_atom_id(atom);
  if (!id) return std::unexpected(id.error());
  if (*id != atom.atom_id) return std::unexpected(Error::InvalidAtomIdentity);
  return {};
}

std::expected<void, ResearchScalarAtomError> verify_research_scalar_atoms(
    std::string_view evidence_id, const retrieval::PublicSourceEvidence& evidence,
    const std::vector<ResearchScalarAtom>& atoms) {
  if (atoms.size() > kMaxScalarAtomsPerEvidence) {
    return std::unexpected(Error::AtomCountBoundExceeded);
  }
  std::set<std::string_view> seen;
  for (const ResearchScalarAtom& atom : atoms) {
    if (!seen.insert(atom.atom_id).second) return std::unexpected(Error::InvalidAtomIdentity);
    if (auto verified = verify_research_scalar_atom(evidence_id, evidence, atom); !verified) {
      return verified;
    }
  }
  auto derived = derive_research_scalar_atoms(evidence_id, evidence);
  if (!derived) return std::unexpected(derived.error());
  if (*derived != atoms) return std::unexpected(Error::AtomMismatch);
  return {};
}

}  // namespace vask::execution::web::observations
