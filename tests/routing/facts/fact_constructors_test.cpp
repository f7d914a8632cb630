#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::digest_of;
using fixtures::failure_of;
using V = TrustedFactValue;
using Outcome = std::optional<TrustedFactErrorKind>;
using Digests = std::vector<std::string>;

foundation::Json parsed(std::string_view text) {
  auto json = foundation::read_json(text);
  EXPECT_TRUE(json);
  return *json;
}

TEST(FactConstructorsTest, UserPromptSpansTheWholePrompt) {
  const auto fact = TrustedFact::verified_user_prompt("turn_1", "Hello world!");
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->subject_id, "turn:turn_1");
  EXPECT_EQ(fact->field_id, "user_prompt");
  EXPECT_EQ(fact->value, V{V::String{"Hello world!"}});
  EXPECT_EQ(fact->provenance.prompt_span, (TrustedPromptSpan{0, 12}));
  EXPECT_EQ(fact->provenance.source_locator, "user_prompt");
  EXPECT_EQ(fact->provenance.source_digest, foundation::sha256_hex("Hello world!"));
  EXPECT_TRUE(fact->provenance.evidence_digests.empty());
  EXPECT_EQ(TrustedFact::verified_user_prompt("turn_1", "Hello world!"), fact);

  const std::vector<std::pair<std::string, Outcome>> refused = {
      {"", InvalidValue},
      {" \n ", InvalidValue},
      {std::string(24577, 'p'), BoundsExceeded},
  };
  for (const auto& [prompt, expected] : refused) {
    EXPECT_EQ(failure_of(TrustedFact::verified_user_prompt("turn_1", prompt)), expected);
  }
  EXPECT_EQ(failure_of(TrustedFact::verified_user_prompt("turn 1", "Hello")), InvalidIdentity);
}

TEST(FactConstructorsTest, ModelOutputIsBoundToDistinctEvidence) {
  const auto fact = TrustedFact::validated_model_output(
      "turn_1", "The cafe opens at 7.", {digest_of('2'), digest_of('1'), digest_of('2')});
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->field_id, "evidence_bound_model_output");
  EXPECT_EQ(fact->provenance.source_locator, "assistant_output");
  EXPECT_EQ(fact->provenance.evidence_digests, (Digests{digest_of('1'), digest_of('2')}));

  EXPECT_EQ(failure_of(TrustedFact::validated_model_output("turn_1", "Answer", {})),
            InvalidProvenance);
  EXPECT_EQ(failure_of(TrustedFact::validated_model_output("turn_1", "Answer", {"AB"})),
            InvalidDigest);
}

TEST(FactConstructorsTest, NativeResultIsItsCanonicalJsonText) {
  const auto first = TrustedFact::verified_native_result(
      "turn_1", "receipt_1", "calendar.list", parsed(R"({"b":1,"a":{"d":[3,1],"c":null}})"));
  const auto second = TrustedFact::verified_native_result(
      "turn_1", "receipt_1", "calendar.list", parsed(R"({"a":{"c":null,"d":[3,1]},"b":1})"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, V{V::String{R"({"a":{"c":null,"d":[3,1]},"b":1})"}});
  EXPECT_EQ(first->provenance.source_digest,
            foundation::sha256_hex(R"({"a":{"c":null,"d":[3,1]},"b":1})"));
  EXPECT_EQ(first->provenance.source_locator, "native_receipt:receipt_1");
  EXPECT_EQ(first->provenance.evidence_digests, (Digests{first->provenance.source_digest}));
  EXPECT_EQ(first, second);

  const std::vector<std::pair<std::string, TrustedFactSourceKind>> kinds = {
      {"document.read", TrustedFactSourceKind::document_evidence},
      {"documents.read", TrustedFactSourceKind::native_receipt},
      {"document", TrustedFactSourceKind::native_receipt},
      {"Document.read", TrustedFactSourceKind::native_receipt},
  };
  for (const auto& [capability, kind] : kinds) {
    const auto fact =
        TrustedFact::verified_native_result("turn_1", "r1", capability, parsed("[1]"));
    ASSERT_TRUE(fact) << capability;
    EXPECT_EQ(fact->provenance.source_kind, kind) << capability;
    EXPECT_EQ(fact->provenance.verification_status, verification_status_of(kind));
  }

  EXPECT_EQ(failure_of(TrustedFact::verified_native_result("turn_1", "r1", "calendar list",
                                                           parsed("[1]"))),
            InvalidIdentity);
  const foundation::Json large{{"text", std::string(24570, 'x')}};
  EXPECT_EQ(failure_of(TrustedFact::verified_native_result("turn_1", "r1", "x", large)),
            BoundsExceeded);
}

TEST(FactConstructorsTest, PublicSourceIsASourceReference) {
  const auto fact = TrustedFact::verified_public_source("turn_1", digest_of('c'), "Cafe Nord",
                                                        "https://example.com/cafe");
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->subject_id, "source:" + digest_of('c'));
  EXPECT_EQ(fact->value, (V{V::SourceReference{"Cafe Nord", "https://example.com/cafe"}}));
  EXPECT_EQ(fact->provenance.evidence_digests, (Digests{digest_of('c')}));

  EXPECT_EQ(failure_of(TrustedFact::verified_public_source("turn_1", "C1", "Cafe",
                                                           "https://example.com/")),
            InvalidDigest);
  EXPECT_EQ(failure_of(TrustedFact::verified_public_source("turn_1", digest_of('c'), " ",
                                                           "https://example.com/")),
            InvalidValue);
}

TrustedUserFactProposal rent_proposal() {
  return {"user:monthly_rent",         "monthly_rent", "currency", "1200",
          "monthly rent is 1,200 EUR", std::nullopt,   "EUR",      std::nullopt};
}

TEST(FactConstructorsTest, UserProposalQuotesThePromptOnce) {
  const std::string prompt = "Hi! My monthly rent is 1,200 EUR.";
  const auto fact = TrustedFact::verified_user_proposal("turn_1", prompt, rent_proposal());
  ASSERT_TRUE(fact) << fact.error().message();
  EXPECT_EQ(fact->value, (V{V::Currency{"1200", "EUR"}}));
  EXPECT_EQ(fact->provenance.prompt_span, (TrustedPromptSpan{7, 32}));
  EXPECT_EQ(fact->provenance.source_locator, "user_prompt:7:32");
  EXPECT_EQ(fact->provenance.source_digest, foundation::sha256_hex("monthly rent is 1,200 EUR"));
  EXPECT_TRUE(fact->verify_user_prompt_source(prompt));

  const auto overlapping = TrustedFact::verified_user_proposal(
      "turn_1", "aaa", {"turn:turn_1", "user_prompt", "string", "aa", "aa", {}, {}, {}});
  ASSERT_TRUE(overlapping);
  EXPECT_EQ(overlapping->provenance.source_locator, "user_prompt:0:2");

  const std::vector<
      std::tuple<std::string, std::function<void(TrustedUserFactProposal&)>, std::string, Outcome>>
      cases = {
          {"quoted twice", [](TrustedUserFactProposal&) {},
           "monthly rent is 1,200 EUR; monthly rent is 1,200 EUR", InvalidProvenance},
          {"not quoted", [](TrustedUserFactProposal&) {}, "rent is 1,200 EUR", InvalidProvenance},
          {"blank source", [](TrustedUserFactProposal& p) { p.source_text = "  "; }, "a  b",
           InvalidValue},
          {"source of 24,577 bytes",
           [](TrustedUserFactProposal& p) { p.source_text = std::string(24577, 'r'); },
           std::string(24577, 'r'), BoundsExceeded},
          {"no currency code", [](TrustedUserFactProposal& p) { p.currency_code.reset(); },
           "monthly rent is 1,200 EUR", InvalidValue},
          {"unproposable kind",
           [](TrustedUserFactProposal& p) { p.value_type = "presented_selection"; },
           "monthly rent is 1,200 EUR", InvalidValue},
          {"ungrounded amount", [](TrustedUserFactProposal& p) { p.value_text = "1300"; },
           "monthly rent is 1,200 EUR", InvalidProvenance},
          {"ungrounded field", [](TrustedUserFactProposal& p) { p.field_id = "annual_rent"; },
           "monthly rent is 1,200 EUR", InvalidProvenance},
          {"lone minus",
           [](TrustedUserFactProposal& p) {
             p.value_type = "decimal";
             p.value_text = "-";
             p.source_text = "monthly rent - 1,200 EUR";
           },
           "monthly rent - 1,200 EUR", InvalidValue},
      };
  for (const auto& [name, alter, text, expected] : cases) {
    TrustedUserFactProposal proposal = rent_proposal();
    alter(proposal);
    EXPECT_EQ(failure_of(TrustedFact::verified_user_proposal("turn_1", text, proposal)), expected)
        << name;
  }

  TrustedUserFactProposal long_source = rent_proposal();
  long_source.source_text = "monthly rent is 1,200 EUR" + std::string(24576 - 25, ' ');
  EXPECT_TRUE(TrustedFact::verified_user_proposal("turn_1", long_source.source_text, long_source));
}

TEST(FactConstructorsTest, EveryProposableKindBuildsItsValue) {
  const std::vector<std::pair<TrustedUserFactProposal, V>> cases = {
      {{"user:x", "x", "string", "Acme", "Acme", {}, {}, {}}, V{V::String{"Acme"}}},
      {{"user:x", "x", "decimal", "1200", "1,200", {}, {}, {}}, V{V::Decimal{"1200"}}},
      {{"user:x", "x", "date", "next Tuesday", "next Tuesday", {}, {}, {}},
       V{V::Date{"next Tuesday"}}},
      {{"user:x", "x", "identifier", "acme_co", "acme_co", {}, {}, {}},
       V{V::Identifier{"acme_co"}}},
      {{"user:x", "x", "clause_finding", "late fee", "c4 late fee", "c4", {}, {}},
       V{V::ClauseFinding{"c4", "late fee"}}},
      {{"user:x", "x", "ranked_candidate", "Cafe", "2 Cafe", {}, {}, 2},
       V{V::RankedCandidate{2, "Cafe"}}},
      {{"user:x", "x", "source_reference", "Lease", "Lease p4", "p4", {}, {}},
       V{V::SourceReference{"Lease", "p4"}}},
  };
  for (const auto& [proposal, value] : cases) {
    const auto fact = TrustedFact::verified_user_proposal("turn_1", proposal.source_text, proposal);
    ASSERT_TRUE(fact) << proposal.value_type << ": " << fact.error().message();
    EXPECT_EQ(fact->value, value);
  }
}

TEST(FactConstructorsTest, RankedCandidateDigestsItsSortedEvidence) {
  const auto fact =
      TrustedFact::verified_ranked_candidate("turn_1", "receipt_1", "cafe_nord", "Cafe Nord", 1,
                                             {digest_of('2'), digest_of('1'), digest_of('2')});
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->subject_id, "candidate:cafe_nord");
  EXPECT_EQ(fact->provenance.evidence_digests, (Digests{digest_of('1'), digest_of('2')}));
  EXPECT_EQ(fact->provenance.source_digest,
            foundation::sha256_hex(digest_of('1') + std::string(1, '\0') + digest_of('2')));

  EXPECT_EQ(failure_of(TrustedFact::verified_ranked_candidate("turn_1", "r", "c", "C", 1, {})),
            InvalidProvenance);
  EXPECT_EQ(failure_of(TrustedFact::verified_ranked_candidate("turn_1", "r", "c", "C", 0,
                                                              {digest_of('1')})),
            InvalidValue);
}

TEST(FactConstructorsTest, PresentedSelectionNeedsEvidenceExactlyWhenItHasOptions) {
  const auto compact = TrustedFact::validated_presented_selection(
      "turn_1", fixtures::compact_selection(), {digest_of('c')});
  ASSERT_TRUE(compact) << compact.error().message();
  EXPECT_EQ(compact->subject_id, "research:effect_1:sel_1");
  EXPECT_EQ(compact->provenance.source_locator, "content_model_receipt:qualifiedSelection");
  EXPECT_EQ(compact->provenance.source_digest, fixtures::compact_selection().canonical_digest());

  TrustedPresentedSelection research = fixtures::compact_selection();
  research.schema_version = 1;
  research.evidence_authority.reset();
  research.option_count_coverage.reset();
  const auto first_version =
      TrustedFact::validated_presented_selection("turn_1", research, {digest_of('c')});
  ASSERT_TRUE(first_version);
  EXPECT_EQ(first_version->provenance.source_locator,
            "content_model_receipt:researchQualifiedSelection");

  EXPECT_EQ(failure_of(TrustedFact::validated_presented_selection(
                "turn_1", fixtures::compact_selection(), {})),
            InvalidProvenance);
  TrustedPresentedSelection ranked = fixtures::compact_selection();
  ranked.ranking_claim = true;
  EXPECT_EQ(
      failure_of(TrustedFact::validated_presented_selection("turn_1", ranked, {digest_of('c')})),
      InvalidValue);
}

TEST(FactConstructorsTest, ResearchObservationAndPropositionAreStoredCanonically) {
  TrustedResearchObservation observation = fixtures::observation();
  observation.proposition_ids = {"prop_2", "prop_1", "prop_2"};
  const auto observed = TrustedFact::verified_research_observation("turn_1", observation);
  ASSERT_TRUE(observed) << observed.error().message();
  EXPECT_EQ(observed->subject_id, "research:plan_1:query_1:evidence_1");
  const auto& stored = std::get<V::ResearchObservation>(observed->value.alternative);
  EXPECT_EQ(stored.observation.proposition_ids, (std::vector<std::string>{"prop_1", "prop_2"}));
  EXPECT_EQ(observed->provenance.source_locator, "https://example.com/cafe");
  EXPECT_EQ(TrustedFact::verified_research_observation("turn_1", observation), observed);

  TrustedResearchProposition proposition = fixtures::proposition();
  proposition.trusted_fact_refs = {"fact_b", "fact_a", "fact_b"};
  const auto result = parsed(R"({"planId":"plan_1","propositions":[]})");
  const auto accepted =
      TrustedFact::verified_research_proposition("turn_1", "receipt_1", result, proposition);
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(accepted->subject_id, "research:plan_1:prop_1");
  EXPECT_EQ(accepted->provenance.source_digest,
            foundation::sha256_hex(R"({"planId":"plan_1","propositions":[]})"));
  EXPECT_EQ(
      std::get<V::ResearchProposition>(accepted->value.alternative).proposition.trusted_fact_refs,
      (std::vector<std::string>{"fact_a", "fact_b"}));

  observation.citation_url = "http://example.com/cafe";
  EXPECT_EQ(failure_of(TrustedFact::verified_research_observation("turn_1", observation)),
            InvalidValue);
}

TEST(FactConstructorsTest, PublicResultEvidenceIsBoundToItsDigestAndUrl) {
  const auto fact =
      TrustedFact::verified_public_result_evidence("turn_1", fixtures::result_evidence());
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->subject_id, "public_result:result_1");
  EXPECT_EQ(fact->provenance.source_digest, digest_of('c'));
  EXPECT_EQ(fact->provenance.source_locator, "https://example.com/cafe");
  EXPECT_EQ(fact->provenance.evidence_digests, (Digests{digest_of('c')}));

  TrustedPublicResultEvidence evidence = fixtures::result_evidence();
  evidence.retrieved_at_unix_ms = 0;
  EXPECT_EQ(failure_of(TrustedFact::verified_public_result_evidence("turn_1", evidence)),
            InvalidValue);
}

TEST(FactConstructorsTest, PromptSourceRecheck) {
  const std::string prompt = "Hi! My monthly rent is 1,200 EUR.";
  const auto fact = TrustedFact::verified_user_proposal("turn_1", prompt, rent_proposal());
  ASSERT_TRUE(fact);
  const auto whole = TrustedFact::verified_user_prompt("turn_1", "caf\xC3\xA9 menu");
  ASSERT_TRUE(whole);

  // The digest fact a turn records when its prompt cannot itself be a fact.
  TrustedFactProvenance digest_provenance = whole->provenance;
  digest_provenance.source_digest = foundation::sha256_hex(prompt);
  digest_provenance.prompt_span = TrustedPromptSpan{0, static_cast<std::uint32_t>(prompt.size())};
  const auto digest_fact =
      TrustedFact::make("turn:turn_1", "user_prompt_digest",
                        V{V::Identifier{foundation::sha256_hex(prompt)}}, digest_provenance);
  ASSERT_TRUE(digest_fact) << digest_fact.error().message();

  const auto with_span = [&](TrustedPromptSpan span, std::string locator) {
    TrustedFact altered = *fact;
    altered.provenance.prompt_span = span;
    altered.provenance.source_locator = std::move(locator);
    return altered;
  };
  const std::vector<std::tuple<std::string, TrustedFact, std::string, Outcome>> cases = {
      {"as made", *fact, prompt, std::nullopt},
      {"whole prompt", *whole, "caf\xC3\xA9 menu", std::nullopt},
      {"prompt digest fact", *digest_fact, prompt, std::nullopt},
      {"prompt changed inside the span", *fact, "Hi! My monthly rent is 1,300 EUR.", InvalidDigest},
      {"prompt changed outside the span", *fact, "Yo! My monthly rent is 1,200 EUR?", std::nullopt},
      {"span beyond the prompt", with_span({7, 40}, "user_prompt:7:40"), prompt, InvalidProvenance},
      {"span splitting a character", with_span({0, 4}, "user_prompt:0:4"), "caf\xC3\xA9 menu",
       InvalidProvenance},
      {"locator naming another span", with_span({7, 32}, "user_prompt:7:33"), prompt,
       InvalidProvenance},
      {"not from the prompt",
       *TrustedFact::verified_public_source("turn_1", digest_of('c'), "C", "https://a.com/"),
       prompt, InvalidProvenance},
  };
  for (const auto& [name, subject, text, expected] : cases) {
    EXPECT_EQ(failure_of(subject.verify_user_prompt_source(text)), expected) << name;
  }
}

}  // namespace
}  // namespace vask::routing::facts
