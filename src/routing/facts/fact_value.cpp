#include "routing/facts/fact_value.hpp"

#include <type_traits>

#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

constexpr std::size_t kMaxStringValueBytes = 24576;
constexpr std::size_t kMaxDecimalBytes = 128;
constexpr std::size_t kMaxLabelBytes = 1024;
constexpr std::size_t kMaxFindingBytes = 8192;
constexpr std::size_t kMaxLocatorBytes = 2048;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

FactStatus validate_decimal(std::string_view text) {
  return has_decimal_form(text) ? FactStatus{} : fact_error(InvalidValue);
}

FactStatus validate_currency_code(std::string_view code) {
  if (code.size() != 3) return fact_error(InvalidValue);
  for (char c : code) {
    if (c < 'A' || c > 'Z') return fact_error(InvalidValue);
  }
  return {};
}

}  // namespace

bool has_decimal_form(std::string_view text) {
  if (text.empty() || text.size() > kMaxDecimalBytes) return false;
  if (text.front() == '+' || text.back() == '.') return false;
  const char first = text.front();
  if (!is_ascii_digit(first) && first != '-' && first != '.') return false;
  bool has_digit = is_ascii_digit(first);
  std::size_t points = first == '.' ? 1 : 0;
  for (char c : text.substr(1)) {
    if (c == '.') {
      ++points;
    } else if (is_ascii_digit(c)) {
      has_digit = true;
    } else {
      return false;
    }
  }
  return points <= 1 && has_digit;
}

std::string_view TrustedFactValue::type_name() const {
  return std::visit([](const auto& kind) { return std::string_view(kind.tag); }, alternative);
}

FactStatus validate_value(const TrustedFactValue& value) {
  using V = TrustedFactValue;
  return std::visit(
      [](const auto& kind) -> FactStatus {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, V::String> || std::is_same_v<Kind, V::Date>) {
          return validate_text(kind.value, kMaxStringValueBytes);
        } else if constexpr (std::is_same_v<Kind, V::Decimal>) {
          return validate_decimal(kind.value);
        } else if constexpr (std::is_same_v<Kind, V::Currency>) {
          if (FactStatus amount = validate_decimal(kind.amount); !amount) return amount;
          return validate_currency_code(kind.currency_code);
        } else if constexpr (std::is_same_v<Kind, V::Identifier>) {
          return validate_identity(kind.value);
        } else if constexpr (std::is_same_v<Kind, V::RankedCandidate>) {
          if (kind.rank == 0) return fact_error(InvalidValue);
          return validate_text(kind.label, kMaxLabelBytes);
        } else if constexpr (std::is_same_v<Kind, V::ClauseFinding>) {
          if (FactStatus clause = validate_identity(kind.clause_id); !clause) return clause;
          return validate_text(kind.finding, kMaxFindingBytes);
        } else if constexpr (std::is_same_v<Kind, V::SourceReference>) {
          if (FactStatus label = validate_text(kind.label, kMaxLabelBytes); !label) return label;
          return validate_text(kind.locator, kMaxLocatorBytes);
        } else if constexpr (std::is_same_v<Kind, V::ResearchProposition>) {
          return kind.proposition.validate();
        } else if constexpr (std::is_same_v<Kind, V::ResearchObservation>) {
          return kind.observation.validate();
        } else if constexpr (std::is_same_v<Kind, V::PublicResultEvidence>) {
          return validate_public_result_evidence(kind.evidence);
        } else {
          static_assert(std::is_same_v<Kind, V::PresentedSelection>);
          return kind.selection.validate();
        }
      },
      value.alternative);
}

}  // namespace vask::routing::facts
