// The typed value of a trusted fact: one of twelve kinds, written as a JSON object whose member
// "type" names the kind, followed by the kind's members (snake_case) in declared order. Decimal
// quantities are text holding the number exactly as found.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/presented_selection.hpp"
#include "routing/facts/public_result_evidence.hpp"
#include "routing/facts/research_records.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

struct TrustedFactValue {
  struct String {
    static constexpr std::string_view tag = "string";
    std::string value;
    friend bool operator==(const String&, const String&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("String", required(&String::value, "value"));
    }
  };

  struct Decimal {
    static constexpr std::string_view tag = "decimal";
    std::string value;
    friend bool operator==(const Decimal&, const Decimal&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("Decimal", required(&Decimal::value, "value"));
    }
  };

  struct Currency {
    static constexpr std::string_view tag = "currency";
    std::string amount;
    std::string currency_code;
    friend bool operator==(const Currency&, const Currency&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("Currency", required(&Currency::amount, "amount"),
                           required(&Currency::currency_code, "currency_code"));
    }
  };

  struct Date {
    static constexpr std::string_view tag = "date";
    std::string value;  // free text; no calendar form is imposed
    friend bool operator==(const Date&, const Date&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("Date", required(&Date::value, "value"));
    }
  };

  struct Identifier {
    static constexpr std::string_view tag = "identifier";
    std::string value;
    friend bool operator==(const Identifier&, const Identifier&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("Identifier", required(&Identifier::value, "value"));
    }
  };

  struct RankedCandidate {
    static constexpr std::string_view tag = "ranked_candidate";
    std::uint16_t rank;  // no initializer, as ResearchScalarLocator::TextSpan explains
    std::string label;
    friend bool operator==(const RankedCandidate&, const RankedCandidate&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("RankedCandidate", required(&RankedCandidate::rank, "rank"),
                           required(&RankedCandidate::label, "label"));
    }
  };

  struct ClauseFinding {
    static constexpr std::string_view tag = "clause_finding";
    std::string clause_id;
    std::string finding;
    friend bool operator==(const ClauseFinding&, const ClauseFinding&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("ClauseFinding", required(&ClauseFinding::clause_id, "clause_id"),
                           required(&ClauseFinding::finding, "finding"));
    }
  };

  struct SourceReference {
    static constexpr std::string_view tag = "source_reference";
    std::string label;
    std::string locator;  // not required to be a URL
    friend bool operator==(const SourceReference&, const SourceReference&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("SourceReference", required(&SourceReference::label, "label"),
                           required(&SourceReference::locator, "locator"));
    }
  };

  struct ResearchProposition {
    static constexpr std::string_view tag = "research_proposition";
    TrustedResearchProposition proposition;
    friend bool operator==(const ResearchProposition&, const ResearchProposition&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("ResearchProposition",
                           required(&ResearchProposition::proposition, "proposition"));
    }
  };

  struct ResearchObservation {
    static constexpr std::string_view tag = "research_observation";
    TrustedResearchObservation observation;
    friend bool operator==(const ResearchObservation&, const ResearchObservation&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("ResearchObservation",
                           required(&ResearchObservation::observation, "observation"));
    }
  };

  struct PublicResultEvidence {
    static constexpr std::string_view tag = "public_result_evidence";
    TrustedPublicResultEvidence evidence;
    friend bool operator==(const PublicResultEvidence&, const PublicResultEvidence&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("PublicResultEvidence",
                           required(&PublicResultEvidence::evidence, "evidence"));
    }
  };

  struct PresentedSelection {
    static constexpr std::string_view tag = "presented_selection";
    TrustedPresentedSelection selection;
    friend bool operator==(const PresentedSelection&, const PresentedSelection&) = default;
    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("PresentedSelection",
                           required(&PresentedSelection::selection, "selection"));
    }
  };

  static constexpr std::string_view tag_key = "type";
  static constexpr std::string_view union_name = "TrustedFactValue";
  std::variant<String, Decimal, Currency, Date, Identifier, RankedCandidate, ClauseFinding,
               SourceReference, ResearchProposition, ResearchObservation, PublicResultEvidence,
               PresentedSelection>
      alternative;

  // The kind's name as written under "type", e.g. "ranked_candidate".
  std::string_view type_name() const;

  friend bool operator==(const TrustedFactValue&, const TrustedFactValue&) = default;
};

// Success, or the first rule of the value's kind that it breaks: bounded non-blank texts (string,
// date: 24,576 bytes; ranked-candidate and source-reference labels: 1,024; findings: 8,192;
// locators: 2,048), the decimal form of decimals and amounts, three letters A-Z for a currency
// code, identities for identifiers and clause ids, a rank of at least 1, and the payload records'
// own rules for the four payload kinds.
FactStatus validate_value(const TrustedFactValue& value);

// Whether `text` has the decimal form: 1 to 128 bytes, an optional leading "-", ASCII digits with
// at most one "." that is not last, and at least one digit ("12", "-3.5", ".5", "007").
bool has_decimal_form(std::string_view text);

}  // namespace vask::routing::facts

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json, routing::facts::TrustedFactValue& out) {
  return execution::web::observations::read_tagged_union(json, out);
}

template <>
inline Json write_from(const routing::facts::TrustedFactValue& value) {
  return execution::web::observations::write_tagged_union(value);
}

}  // namespace vask::foundation::record_detail
