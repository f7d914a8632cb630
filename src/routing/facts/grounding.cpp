#include "routing/facts/grounding.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "foundation/unicode_text.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

// `utf8` lower-cased with Unicode's full case mappings in the root locale, mapped in pieces cut on
// unit boundaries to stay within ICU's int32_t lengths.
bool occurs(std::string_view needle, std::string_view haystack) {
  return haystack.find(needle) != std::string_view::npos;
}

bool occurs_or_equals_trimmed(std::string_view value, std::string_view source) {
  return occurs(value, source) ||
         foundation::trim_white_space(source) == foundation::trim_white_space(value);
}

bool subject_is_grounded(std::string_view subject_id, std::string_view source) {
  return subject_id.starts_with("turn:") || identity_is_grounded(subject_id, source);
}

bool field_is_grounded(std::string_view field_id, std::string_view source) {
  return field_id == "user_prompt" || field_id == "user_prompt_digest" ||
         identity_is_grounded(field_id, source);
}

bool value_is_grounded(const TrustedFactValue& value, std::string_view source) {
  using V = TrustedFactValue;
  return std::visit(
      [source](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, V::String> || std::is_same_v<Kind, V::Date> ||
                      std::is_same_v<Kind, V::Identifier>) {
          return occurs_or_equals_trimmed(kind.value, source);
        } else if constexpr (std::is_same_v<Kind, V::Decimal>) {
          return numeric_value_is_grounded(kind.value, source);
        } else if constexpr (std::is_same_v<Kind, V::Currency>) {
          return numeric_value_is_grounded(kind.amount, source) &&
                 currency_code_is_grounded(kind.currency_code, source);
        } else if constexpr (std::is_same_v<Kind, V::RankedCandidate>) {
          return occurs(kind.label, source) &&
                 numeric_value_is_grounded(std::to_string(kind.rank), source);
        } else if constexpr (std::is_same_v<Kind, V::ClauseFinding>) {
          return occurs(kind.clause_id, source) && occurs(kind.finding, source);
        } else if constexpr (std::is_same_v<Kind, V::SourceReference>) {
          return occurs(kind.label, source) && occurs(kind.locator, source);
        } else {
          return false;  // research, evidence and selection values are never taken from a prompt
        }
      },
      value.alternative);
}

}  // namespace

FactStatus validate_value_against_source(std::string_view subject_id, std::string_view field_id,
                                         const TrustedFactValue& value,
                                         std::string_view source_text) {
  if (FactStatus valid = validate_value(value); !valid) return valid;
  if (!subject_is_grounded(subject_id, source_text) || !field_is_grounded(field_id, source_text) ||
      !value_is_grounded(value, source_text)) {
    return fact_error(InvalidProvenance);
  }
  return {};
}

bool identity_is_grounded(std::string_view identity, std::string_view source_text) {
  const std::string source = foundation::to_lower_full(source_text);
  const std::size_t cut = identity.find_last_of(":/.");
  std::string_view segment = cut == std::string_view::npos ? identity : identity.substr(cut + 1);
  while (true) {
    const std::size_t end = segment.find_first_of("_-");
    const std::string_view token = segment.substr(0, end);
    if (token.size() >= 2 && !occurs(foundation::to_lower_full(token), source)) return false;
    if (end == std::string_view::npos) return true;
    segment.remove_prefix(end + 1);
  }
}

bool numeric_value_is_grounded(std::string_view number, std::string_view source_text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(source_text.data());
  const std::size_t length = source_text.size();
  std::string kept;
  kept.reserve(length);
  for (std::size_t i = 0; i < length;) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) i = start + 1;  // an invalid byte is kept as it is
    if (c == ',' || (c >= 0 && u_isUWhiteSpace(c))) continue;
    kept.append(source_text.substr(start, i - start));
  }
  return occurs(number, kept);
}

bool currency_code_is_grounded(std::string_view code, std::string_view source_text) {
  if (occurs(code, foundation::to_upper_full(source_text))) return true;
  return (code == "EUR" && occurs("\u20AC", source_text)) ||
         (code == "GBP" && occurs("\u00A3", source_text)) ||
         (code == "JPY" && occurs("\u00A5", source_text));
}

}  // namespace vask::routing::facts
