#include "routing/facts/trusted_fact.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::digest_of;
using fixtures::failure_of;
using V = TrustedFactValue;
using Outcome = std::optional<TrustedFactErrorKind>;

TrustedFact native_fact() {
  auto fact = TrustedFact::verified_native_result("turn_1", "receipt_1", "calendar.list",
                                                  foundation::Json{{"events", 2}});
  EXPECT_TRUE(fact);
  return *fact;
}

TrustedFact prompt_fact() {
  auto fact = TrustedFact::verified_user_prompt("turn_1", "What is my rent?");
  EXPECT_TRUE(fact);
  return *fact;
}

TrustedFact evidence_fact() {
  auto fact = TrustedFact::verified_public_result_evidence("turn_1", fixtures::result_evidence());
  EXPECT_TRUE(fact);
  return *fact;
}

TrustedFact empty_selection_fact() {
  TrustedPresentedSelection selection = fixtures::compact_selection();
  selection.provider_final_disposition = TrustedSelectionProviderDisposition::confirmed_no_results;
  selection.options.clear();
  selection.supported_option_count = 0;
  selection.requested_count_satisfied = false;
  selection.option_count_coverage = TrustedOptionCountCoverage::none;
  selection.selected_provider.reset();
  selection.retrieved_at_unix_ms.reset();
  selection.result_set_digest.reset();
  auto fact = TrustedFact::validated_presented_selection("turn_1", selection, {});
  EXPECT_TRUE(fact);
  return *fact;
}

// Gives an altered fact the id its new content derives, so that the rule under test decides.
void reseal(TrustedFact& fact) {
  fact.fact_id = *derive_fact_id(fact.subject_id, fact.field_id, fact.value, fact.provenance);
}

struct FactCase {
  std::string name;
  std::function<TrustedFact()> make;
  std::function<void(TrustedFact&)> alter;
  bool resealed;
  Outcome expected;
};

TEST(TrustedFactTest, ValidationRulesApplyInOrder) {
  const auto keep = [](TrustedFact&) {};
  const std::vector<FactCase> cases = {
      {"native", native_fact, keep, false, std::nullopt},
      {"prompt", prompt_fact, keep, false, std::nullopt},
      {"evidence", evidence_fact, keep, false, std::nullopt},
      {"empty selection without evidence", empty_selection_fact, keep, false, std::nullopt},
      {"subject of 321 bytes before everything else", native_fact,
       [](TrustedFact& f) {
         f.subject_id = std::string(321, 's');
         f.provenance.source_digest = "x";
       },
       false, InvalidIdentity},
      {"bad origin turn", native_fact, [](TrustedFact& f) { f.provenance.origin_turn_id = "t 1"; },
       true, InvalidIdentity},
      {"locator of 2048 bytes", native_fact,
       [](TrustedFact& f) { f.provenance.source_locator = std::string(2048, 'l'); }, true,
       std::nullopt},
      {"locator of 2049 bytes", native_fact,
       [](TrustedFact& f) { f.provenance.source_locator = std::string(2049, 'l'); }, true,
       BoundsExceeded},
      {"blank locator", native_fact, [](TrustedFact& f) { f.provenance.source_locator = "   "; },
       true, InvalidValue},
      {"upper-case source digest", native_fact,
       [](TrustedFact& f) { f.provenance.source_digest = std::string(64, 'A'); }, true,
       InvalidDigest},
      {"invalid value", native_fact, [](TrustedFact& f) { f.value = V{V::Decimal{"-"}}; }, true,
       InvalidValue},
      {"evidence b, a", native_fact,
       [](TrustedFact& f) {
         f.provenance.evidence_digests = {digest_of('b'), digest_of('a')};
       },
       true, NotCanonical},
      {"upper-case evidence", native_fact,
       [](TrustedFact& f) { f.provenance.evidence_digests = {std::string(64, 'B')}; }, true,
       InvalidDigest},
      {"prompt without span", prompt_fact, [](TrustedFact& f) { f.provenance.prompt_span.reset(); },
       true, InvalidProvenance},
      {"prompt with an empty span", prompt_fact,
       [](TrustedFact& f) {
         f.provenance.prompt_span = TrustedPromptSpan{4, 4};
       },
       true, InvalidProvenance},
      {"prompt with another status", prompt_fact,
       [](TrustedFact& f) {
         f.provenance.verification_status = TrustedFactVerificationStatus::validated_model_output;
       },
       true, InvalidProvenance},
      {"native with a span", native_fact,
       [](TrustedFact& f) {
         f.provenance.prompt_span = TrustedPromptSpan{0, 4};
       },
       true, InvalidProvenance},
      {"native with the prompt status", native_fact,
       [](TrustedFact& f) {
         f.provenance.verification_status = TrustedFactVerificationStatus::verified_user_span;
       },
       true, InvalidProvenance},
      {"native without evidence", native_fact,
       [](TrustedFact& f) { f.provenance.evidence_digests.clear(); }, true, InvalidProvenance},
      {"evidence under another URL", evidence_fact,
       [](TrustedFact& f) { f.provenance.source_locator = "https://example.com/other"; }, true,
       InvalidProvenance},
      {"evidence under another digest", evidence_fact,
       [](TrustedFact& f) {
         f.provenance.source_digest = digest_of('e');
         f.provenance.evidence_digests = {digest_of('e')};
       },
       true, InvalidProvenance},
      {"evidence from a document", evidence_fact,
       [](TrustedFact& f) {
         f.provenance.source_kind = TrustedFactSourceKind::document_evidence;
         f.provenance.verification_status =
             TrustedFactVerificationStatus::verified_document_evidence;
       },
       true, InvalidProvenance},
      {"selection under the other version's locator", empty_selection_fact,
       [](TrustedFact& f) {
         f.provenance.source_locator = "content_model_receipt:researchQualifiedSelection";
       },
       true, InvalidProvenance},
      {"selection under another digest", empty_selection_fact,
       [](TrustedFact& f) { f.provenance.source_digest = digest_of('e'); }, true,
       InvalidProvenance},
      {"value changed after construction", native_fact,
       [](TrustedFact& f) { f.value = V{V::String{"{}"}}; }, false, InvalidDigest},
      {"subject changed after construction", native_fact,
       [](TrustedFact& f) { f.subject_id = "capability:other"; }, false, InvalidDigest},
      {"locator changed after construction", native_fact,
       [](TrustedFact& f) { f.provenance.source_locator = "native_receipt:receipt_2"; }, false,
       InvalidDigest},
  };
  for (const FactCase& c : cases) {
    TrustedFact fact = c.make();
    c.alter(fact);
    if (c.resealed) reseal(fact);
    EXPECT_EQ(failure_of(fact.validate()), c.expected) << c.name;
  }
}

TEST(TrustedFactTest, MakeSortsEvidenceDigestsAndDropsRepeats) {
  TrustedFactProvenance provenance{"turn_1",
                                   TrustedFactSourceKind::native_receipt,
                                   digest_of('a'),
                                   "native_receipt:r1",
                                   std::nullopt,
                                   TrustedFactVerificationStatus::verified_native_receipt,
                                   {digest_of('b'), digest_of('a'), digest_of('b')}};
  const auto fact =
      TrustedFact::make("capability:x", "native_result", V{V::String{"{}"}}, std::move(provenance));
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->provenance.evidence_digests,
            (std::vector<std::string>{digest_of('a'), digest_of('b')}));
  EXPECT_TRUE(fact->validate());
}

TEST(TrustedFactTest, ProvenanceReadingFillsDefaultsAndRefusesUnknownMembers) {
  const std::string text = R"({"originTurnId":"turn_1","sourceKind":"native_receipt",)"
                           R"("sourceDigest":"d","sourceLocator":"l","promptSpan":null,)"
                           R"("verificationStatus":"verified_native_receipt"})";
  const auto json = foundation::read_json(text);
  ASSERT_TRUE(json);
  const auto provenance = foundation::read_json_value<TrustedFactProvenance>(*json);
  ASSERT_TRUE(provenance) << provenance.error().message;
  EXPECT_FALSE(provenance->prompt_span);
  EXPECT_TRUE(provenance->evidence_digests.empty());
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*provenance)),
            R"({"originTurnId":"turn_1","sourceKind":"native_receipt","sourceDigest":"d",)"
            R"("sourceLocator":"l","verificationStatus":"verified_native_receipt",)"
            R"("evidenceDigests":[]})");

  const std::vector<std::function<void(foundation::Json&)>> alterations = {
      [](foundation::Json& j) { j["note"] = 1; },
      [](foundation::Json& j) { j["sourceKind"] = "Native_Receipt"; },
      [](foundation::Json& j) {
        j["promptSpan"] = {{"startByte", 0}, {"endByte", 4294967296}};
      },
      [](foundation::Json& j) { j.erase("sourceLocator"); },
  };
  for (std::size_t i = 0; i < alterations.size(); ++i) {
    foundation::Json altered = *json;
    alterations[i](altered);
    EXPECT_FALSE(foundation::read_json_value<TrustedFactProvenance>(altered)) << "alteration " << i;
  }
}

TEST(TrustedFactTest, StringsThatAreNotUtf8CannotEnterAFact) {
  const auto fact = TrustedFact::verified_native_result("turn_1", "receipt_1", "calendar.list",
                                                        foundation::Json{{"title", "caf\xC3"}});
  ASSERT_FALSE(fact);
  EXPECT_EQ(fact.error().kind, Serialization);
  EXPECT_EQ(fact.error().message(),
            "trusted fact serialization failed: a string is not valid UTF-8");
}

}  // namespace
}  // namespace vask::routing::facts
