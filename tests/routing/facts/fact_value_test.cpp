#include "routing/facts/fact_value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::failure_of;
using V = TrustedFactValue;
using Outcome = std::optional<TrustedFactErrorKind>;

TEST(FactValueTest, DecimalFormNeedsADigit) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"12", true},
      {"-3.5", true},
      {".5", true},
      {"-.5", true},
      {"007", true},
      {"0", true},
      {std::string(128, '9'), true},
      {"-", false},
      {"", false},
      {"+1", false},
      {"1.", false},
      {"1.2.3", false},
      {"1e3", false},
      {"1,000", false},
      {" 1", false},
      {"--1", false},
      {"1-", false},
      {".", false},
      {"-.", false},
      {std::string(129, '9'), false},
  };
  for (const auto& [text, accepted] : cases) EXPECT_EQ(has_decimal_form(text), accepted) << text;
}

TEST(FactValueTest, ValidateValueAppliesEachKindsRules) {
  TrustedPresentedSelection broken_selection = fixtures::compact_selection();
  broken_selection.ranking_claim = true;
  TrustedPublicResultEvidence broken_evidence = fixtures::result_evidence();
  broken_evidence.provider = "Brave_Search";
  TrustedResearchProposition broken_proposition = fixtures::proposition();
  broken_proposition.plan_id = "plan 1";
  TrustedResearchObservation broken_observation = fixtures::observation();
  broken_observation.text_digest = fixtures::digest_of('f');

  const std::vector<std::tuple<std::string, V, Outcome>> cases = {
      {"string", V{V::String{std::string(24576, 's')}}, std::nullopt},
      {"long string", V{V::String{std::string(24577, 's')}}, BoundsExceeded},
      {"blank string", V{V::String{"   "}}, InvalidValue},
      {"string with NUL", V{V::String{std::string("a\0", 2)}}, InvalidValue},
      {"free date", V{V::Date{"next Tuesday"}}, std::nullopt},
      {"decimal", V{V::Decimal{"-.5"}}, std::nullopt},
      {"lone minus", V{V::Decimal{"-"}}, InvalidValue},
      {"empty decimal", V{V::Decimal{""}}, InvalidValue},
      {"long decimal", V{V::Decimal{std::string(129, '1')}}, InvalidValue},
      {"currency", V{V::Currency{"1200.50", "XYZ"}}, std::nullopt},
      {"lone minus amount", V{V::Currency{"-", "EUR"}}, InvalidValue},
      {"lower-case code", V{V::Currency{"12", "eur"}}, InvalidValue},
      {"four-letter code", V{V::Currency{"12", "EURO"}}, InvalidValue},
      {"identifier", V{V::Identifier{"user:rent"}}, std::nullopt},
      {"bad identifier", V{V::Identifier{"user rent"}}, InvalidIdentity},
      {"candidate", V{V::RankedCandidate{1, "Cafe Nord"}}, std::nullopt},
      {"rank zero", V{V::RankedCandidate{0, "Cafe Nord"}}, InvalidValue},
      {"rank zero, blank label", V{V::RankedCandidate{0, " "}}, InvalidValue},
      {"long label", V{V::RankedCandidate{2, std::string(1025, 'l')}}, BoundsExceeded},
      {"clause", V{V::ClauseFinding{"clause_4.2", "Rent is due monthly"}}, std::nullopt},
      {"bad clause id", V{V::ClauseFinding{"4 2", "Rent is due monthly"}}, InvalidIdentity},
      {"long finding", V{V::ClauseFinding{"c", std::string(8193, 'f')}}, BoundsExceeded},
      {"reference", V{V::SourceReference{"Lease", "page 4"}}, std::nullopt},
      {"long locator", V{V::SourceReference{"Lease", std::string(2049, 'p')}}, BoundsExceeded},
      {"proposition", V{V::ResearchProposition{fixtures::proposition()}}, std::nullopt},
      {"bad proposition", V{V::ResearchProposition{broken_proposition}}, InvalidIdentity},
      {"observation", V{V::ResearchObservation{fixtures::observation()}}, std::nullopt},
      {"bad observation", V{V::ResearchObservation{broken_observation}}, InvalidValue},
      {"evidence", V{V::PublicResultEvidence{fixtures::result_evidence()}}, std::nullopt},
      {"bad evidence", V{V::PublicResultEvidence{broken_evidence}}, InvalidValue},
      {"selection", V{V::PresentedSelection{fixtures::compact_selection()}}, std::nullopt},
      {"bad selection", V{V::PresentedSelection{broken_selection}}, InvalidValue},
  };
  for (const auto& [name, value, expected] : cases) {
    EXPECT_EQ(failure_of(validate_value(value)), expected) << name;
  }
}

TEST(FactValueTest, WritesTheTypeFirstThenTheKindsMembers) {
  const std::vector<std::pair<V, std::string>> cases = {
      {V{V::Currency{"1200", "EUR"}},
       R"({"type":"currency","amount":"1200","currency_code":"EUR"})"},
      {V{V::RankedCandidate{3, "Cafe"}}, R"({"type":"ranked_candidate","rank":3,"label":"Cafe"})"},
      {V{V::SourceReference{"T", "L"}}, R"({"type":"source_reference","label":"T","locator":"L"})"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(value)), text);
    const auto json = foundation::read_json(text);
    ASSERT_TRUE(json);
    EXPECT_EQ(foundation::read_json_value<V>(*json), value) << text;
  }
}

TEST(FactValueTest, ReaderAcceptsTheTypeAnywhereAndTheArrayForm) {
  const std::vector<std::pair<std::string, V>> cases = {
      {R"({"value":"12","type":"decimal"})", V{V::Decimal{"12"}}},
      {R"(["decimal","12"])", V{V::Decimal{"12"}}},
      {R"(["clause_finding","c1","late fees"])", V{V::ClauseFinding{"c1", "late fees"}}},
      {R"({"type":"ranked_candidate","rank":0,"label":" "})", V{V::RankedCandidate{0, " "}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto json = foundation::read_json(text);
    ASSERT_TRUE(json) << text;
    const auto value = foundation::read_json_value<V>(*json);
    ASSERT_TRUE(value) << text << ": " << value.error().message;
    EXPECT_EQ(*value, expected) << text;
  }
}

TEST(FactValueTest, ReadingFromTextRefusesMalformedValues) {
  const std::vector<std::string> cases = {
      R"({"value":"12"})",
      R"({"type":"String","value":"x"})",
      R"({"type":"decimal","value":"12","label":"x"})",
      R"({"type":"currency","amount":"12"})",
      R"({"type":"decimal","value":12})",
      R"({"type":"ranked_candidate","rank":70000,"label":"x"})",
      R"({"type":"ranked_candidate","rank":-1,"label":"x"})",
      R"({"type":"ranked_candidate","rank":1.0,"label":"x"})",
      R"({"type":7,"value":"x"})",
      R"({"type":"decimal","type":"decimal","value":"1"})",
      R"({"type":"decimal","value":"1","value":"2"})",
      R"("decimal")",
      R"([])",
      R"({"type":"presented_selection","selection":{"schemaVersion":1}})",
  };
  for (const std::string& text : cases) {
    const auto json = foundation::read_json(text);  // refuses repeated members itself
    EXPECT_TRUE(!json || !foundation::read_json_value<V>(*json)) << text;
  }
}

}  // namespace
}  // namespace vask::routing::facts
