#include "routing/facts/grounding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::failure_of;
using V = TrustedFactValue;
using Outcome = std::optional<TrustedFactErrorKind>;

struct GroundingCase {
  std::string subject;
  std::string field;
  V value;
  std::string source;
  Outcome expected;
};

TEST(GroundingTest, ValueAndIdentifiersMustBeGroundedInTheQuotedText) {
  const std::vector<GroundingCase> cases = {
      {"user:monthly_rent", "monthly_rent", V{V::Decimal{"1200"}}, "My monthly rent is 1,200",
       std::nullopt},
      {"user:annual_rent", "rent", V{V::Decimal{"1200"}}, "My monthly rent is 1,200",
       InvalidProvenance},
      {"user:rent", "annual_rent", V{V::Decimal{"1200"}}, "My monthly rent is 1,200",
       InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::Decimal{"1200"}}, "costs 1,200 EUR", std::nullopt},
      {"turn", "user_prompt", V{V::Decimal{"1200"}}, "costs 1,200 EUR", InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::Decimal{"1200.50"}}, "1,200.50 total", std::nullopt},
      {"turn:t1", "user_prompt", V{V::Decimal{"1201"}}, "costs 1,200 EUR", InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::Decimal{"-"}}, "a - b", InvalidValue},
      {"turn:t1", "user_prompt", V{V::Currency{"1200", "USD"}}, "$1,200", InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::Currency{"1200", "EUR"}},
       "\xE2\x82\xAC"
       "1\xE2\x80\xAF"
       "200",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::Currency{"1200", "EUR"}}, "price 1200 eur", std::nullopt},
      {"turn:t1", "user_prompt", V{V::Currency{"5", "GBP"}},
       "\xC2\xA3"
       "5",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::Currency{"5", "JPY"}},
       "\xC2\xA5"
       "5",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::Currency{"5", "SSE"}},
       "stra\xC3\x9F"
       "e 5",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::String{"  Acme  "}}, "Acme", std::nullopt},
      {"turn:t1", "user_prompt", V{V::String{"acme"}}, "Acme", InvalidProvenance},
      {"turn:t1", "user_prompt_digest", V{V::Identifier{"acme_co"}}, "we use acme_co",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::RankedCandidate{2, "Cafe Nord"}}, "2. Cafe Nord",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::RankedCandidate{3, "Cafe Nord"}}, "2. Cafe Nord",
       InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::ClauseFinding{"c4", "late fee"}}, "c4: a late fee",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::SourceReference{"Lease", "p. 4"}}, "Lease, p. 4",
       std::nullopt},
      {"turn:t1", "user_prompt", V{V::SourceReference{"Lease", "p. 5"}}, "Lease, p. 4",
       InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::ResearchProposition{fixtures::proposition()}},
       "The cafe opens before 8am", InvalidProvenance},
      {"turn:t1", "user_prompt", V{V::PublicResultEvidence{fixtures::result_evidence()}},
       "https://example.com/cafe", InvalidProvenance},
  };
  for (const GroundingCase& c : cases) {
    EXPECT_EQ(failure_of(validate_value_against_source(c.subject, c.field, c.value, c.source)),
              c.expected)
        << c.subject << " " << c.field << " in '" << c.source << "'";
  }
}

TEST(GroundingTest, IdentityGroundingUsesTheLastSegmentsLongerTokens) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"user:x", "anything", true},
      {"doc:quarterly_report.final", "the final one", true},
      {"doc:quarterly_report.final", "quarterly report", false},
      {"user:a-b_cd", "CD", true},
      {"user:a-b_cd", "ab", false},
      {"user:", "anything", true},
      {"user:Kelvin",
       "\xE2\x84\xAA"
       "elvin",
       true},                                       // KELVIN SIGN lower-cases to k
      {"user:istanbul", "\xC4\xB0stanbul", false},  // U+0130 lower-cases to i + U+0307
  };
  for (const auto& [identity, source, grounded] : cases) {
    EXPECT_EQ(identity_is_grounded(identity, source), grounded) << identity << " in " << source;
  }
}

}  // namespace
}  // namespace vask::routing::facts
