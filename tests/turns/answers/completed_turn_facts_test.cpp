#include "turns/answers/completed_turn_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/store/facts/trusted_fact_store.hpp"
#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/fact_fixtures.hpp"
#include "routing/facts/research_records.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using execution::web::retrieval::PublicSourceEvidence;
using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
using routing::facts::TrustedFactSourceKind;

constexpr std::string_view kTurn = "turn_1";

SubmitChatTurnRequest request_with(std::string prompt) {
  SubmitChatTurnRequest request;
  request.operation_id = "op_1";
  request.turn_id = std::string(kTurn);
  request.session_id = "session_1";
  request.prompt = std::move(prompt);
  return request;
}

NativeReceipt receipt(std::string id, std::string capability,
                      std::optional<Json> result = Json{{"ok", true}},
                      NativeReceiptStatus status = NativeReceiptStatus::success) {
  NativeReceipt receipt;
  receipt.receipt_id = std::move(id);
  receipt.turn_id = std::string(kTurn);
  receipt.capability_id = std::move(capability);
  receipt.native_result = std::move(result);
  receipt.status = status;
  return receipt;
}

PublicSourceEvidence public_source(const std::string& url, const std::string& text) {
  return *foundation::read_json_value<PublicSourceEvidence>(Json{{"title", "Cafe"},
          {"canonicalUrl", url},
          {"canonicalOrigin", "https://example.com"},
          {"destinationBinding", foundation::sha256_hex(url)},
          {"text", text},
          {"textDigest", foundation::sha256_hex(text)},
          {"sourceTimestamp", nullptr},
          {"retrievedBytes", text.size()},
          {"retrievedAtUnixMs", 1700000000000}});
}

TrustedFact prompt_like_fact(const std::string& text) {
  auto fact = TrustedFact::verified_user_prompt(kTurn, text);
  EXPECT_TRUE(fact) << text;
  return *fact;
}

TrustedFact proposition_fact(int n, std::size_t claim_bytes = 40) {
  routing::facts::TrustedResearchProposition proposition;
  proposition.plan_id = "plan_1";
  proposition.proposition_id = "prop_" + std::to_string(n);
  proposition.claim = "Claim " + std::to_string(n) + " " + std::string(claim_bytes, 'c');
  proposition.is_required = true;
  proposition.freshness_maximum_age_days = 30;
  proposition.minimum_independent_domains = 1;
  proposition.minimum_evidence_records = 1;
  auto fact = TrustedFact::verified_research_proposition(
      kTurn, "research_new", Json{{"planId", "plan_1"}}, proposition);
  EXPECT_TRUE(fact) << fact.error().message();
  return *fact;
}

TrustedFact candidate_fact(int rank) {
  auto fact = TrustedFact::verified_ranked_candidate(
      kTurn, "research_new", "cand_" + std::to_string(rank), "Candidate", rank,
      {std::string(64, 'a')});
  EXPECT_TRUE(fact) << fact.error().message();
  return *fact;
}

// Hands out fixed research facts and records which receipt it was asked about.
class FakeResearch final : public ResearchFactVerifier {
 public:
  explicit FakeResearch(ResearchTurnFacts facts) : facts_(std::move(facts)) {}

  std::expected<ResearchTurnFacts, ChatTurnError> research_facts(
      std::string_view, const NativeReceipt& research_receipt, const Json&,
      std::span<const PublicSourceEvidence>) const override {
    asked_about = research_receipt.receipt_id;
    return facts_;
  }

  mutable std::string asked_about;

 private:
  ResearchTurnFacts facts_;
};

std::size_t count_kind(const TrustedFactSet& set, TrustedFactSourceKind kind) {
  return std::ranges::count_if(set.facts,
                               [&](const auto& fact) { return fact.provenance.source_kind == kind; });
}

bool holds(const TrustedFactSet& set, const TrustedFact& fact) {
  return std::ranges::find(set.facts, fact) != set.facts.end();
}

// Refuses every research turn, so its error shows where the verifier was asked.
class RefusingResearch final : public ResearchFactVerifier {
 public:
  std::expected<ResearchTurnFacts, ChatTurnError> research_facts(
      std::string_view turn_id, const NativeReceipt&, const Json&,
      std::span<const PublicSourceEvidence>) const override {
    return std::unexpected(ChatTurnError::make("test_research_refused", "trusted_fact_persistence",
                                               turn_id, "refused"));
  }
};

const RefusingResearch kNoResearch;

TEST(CompletedTurnFactsTest, BareTurnKeepsPromptUserFactsAndAnAnswerBoundToThem) {
  const auto request = request_with("What is 12 plus 30?");
  std::vector<TrustedFact> user_facts;
  for (int i = 0; i < 30; ++i) user_facts.push_back(prompt_like_fact("user fact " + std::to_string(i)));

  auto made = trusted_fact_set_for_completed_turn(
      {.request = request, .verified_user_facts = user_facts, .answer = "It is 42."}, kNoResearch);
  ASSERT_TRUE(made) << made.error().diagnostic;
  ASSERT_EQ(made->set.facts.size(), 24u);
  EXPECT_TRUE(holds(made->set, user_facts[21]));
  EXPECT_FALSE(holds(made->set, user_facts[22]));
  EXPECT_TRUE(holds(made->set, prompt_like_fact(request.prompt)));
  EXPECT_EQ(made->digest, *made->set.digest());

  std::set<std::string> before;
  const TrustedFact* answer_fact = nullptr;
  for (const TrustedFact& fact : made->set.facts) {
    if (fact.provenance.source_kind == TrustedFactSourceKind::model_output) {
      answer_fact = &fact;
    } else {
      before.insert(fact.provenance.source_digest);
    }
  }
  ASSERT_NE(answer_fact, nullptr);
  EXPECT_EQ(answer_fact->provenance.evidence_digests,
            std::vector<std::string>(before.begin(), before.end()));

  auto blank_answer = trusted_fact_set_for_completed_turn(
      {.request = request, .verified_user_facts = user_facts, .answer = " \n\t "}, kNoResearch);
  ASSERT_TRUE(blank_answer);
  EXPECT_EQ(blank_answer->set.facts.size(), 23u);
  EXPECT_EQ(count_kind(blank_answer->set, TrustedFactSourceKind::model_output), 0u);
}

TEST(CompletedTurnFactsTest, ThirtyNativeReceiptsGiveTwentyFourFacts) {
  const auto request = request_with("Tidy my downloads");
  std::vector<NativeReceipt> receipts;
  receipts.push_back(receipt("failed", "files.move", Json{{"n", -1}}, NativeReceiptStatus::failed));
  for (int i = 0; i < 30; ++i) {
    receipts.push_back(receipt("r" + std::to_string(i), "files.move", Json{{"n", i}}));
  }
  const std::vector<PublicSourceEvidence> sources = {public_source("https://example.com/a", "Alpha")};

  auto made = trusted_fact_set_for_completed_turn(
      {.request = request, .answer = "Moved.", .native_receipts = receipts,
       .public_sources = sources},
      kNoResearch);
  ASSERT_TRUE(made) << made.error().diagnostic;
  EXPECT_EQ(made->set.facts.size(), 24u);
  EXPECT_EQ(count_kind(made->set, TrustedFactSourceKind::native_receipt), 22u);
  EXPECT_EQ(count_kind(made->set, TrustedFactSourceKind::public_evidence), 0u);
  auto first = TrustedFact::verified_native_result(kTurn, "r0", "files.move", Json{{"n", 0}});
  auto failed = TrustedFact::verified_native_result(kTurn, "failed", "files.move", Json{{"n", -1}});
  EXPECT_TRUE(holds(made->set, *first));
  EXPECT_FALSE(holds(made->set, *failed));

  auto with_sources = trusted_fact_set_for_completed_turn(
      {.request = request, .answer = "Found it.", .public_sources = sources}, kNoResearch);
  ASSERT_TRUE(with_sources) << with_sources.error().diagnostic;
  EXPECT_EQ(count_kind(with_sources->set, TrustedFactSourceKind::public_evidence), 1u);
}

TEST(CompletedTurnFactsTest, ResearchListOfFortyFactsCommitsAndReadsBackByteForByte) {
  ResearchTurnFacts research;
  for (int i = 1; i <= 32; ++i) research.research_list.push_back(proposition_fact(i));
  for (int rank = 1; rank <= 8; ++rank) research.research_list.push_back(candidate_fact(rank));
  const FakeResearch verifier(research);
  const auto request = request_with("Compare the eight best cafes");
  std::vector<NativeReceipt> receipts = {
      receipt("research_old", "web.public.research"),
      receipt("research_new", "web.public.research"),
      receipt("research_failed", "web.public.research", Json{}, NativeReceiptStatus::failed),
      receipt("note", "notes.create")};
  const std::vector<PublicSourceEvidence> sources = {public_source("https://example.com/a", "Alpha")};
  const Json mapping = Json::object();

  auto made = trusted_fact_set_for_completed_turn(
      {.request = request, .answer = "Here they are.", .native_receipts = receipts,
       .public_sources = sources, .research_mapping = &mapping},
      verifier);
  ASSERT_TRUE(made) << made.error().diagnostic;
  EXPECT_EQ(verifier.asked_about, "research_new");
  ASSERT_EQ(made->set.facts.size(), 41u);
  EXPECT_EQ(count_kind(made->set, TrustedFactSourceKind::model_output), 0u);

  const auto text = routing::facts::compact_record_text(made->set);
  ASSERT_TRUE(text);
  auto read_back = data::store::read_stored_fact_set(*text);
  ASSERT_TRUE(read_back);
  EXPECT_TRUE(read_back->validate());
  EXPECT_EQ(*read_back, made->set);
  EXPECT_EQ(routing::facts::compact_record_text(*read_back), *text);
  EXPECT_EQ(read_back->digest(), made->digest);
}

TEST(CompletedTurnFactsTest, OversizedSetsDropUnprotectedFactsFromTheEnd) {
  const auto request = request_with("Read the reports");
  const std::vector<TrustedFact> user_facts = {prompt_like_fact("user fact a"),
                                               prompt_like_fact("user fact b")};
  std::vector<NativeReceipt> receipts;
  std::vector<TrustedFact> native;
  for (int i = 0; i < 4; ++i) {
    const Json result = {{"text", std::string(20000, static_cast<char>('a' + i))}};
    receipts.push_back(receipt("r" + std::to_string(i), "files.read", result));
    native.push_back(*TrustedFact::verified_native_result(kTurn, receipts.back().receipt_id,
                                                           "files.read", result));
  }
  auto made = trusted_fact_set_for_completed_turn(
      {.request = request, .verified_user_facts = user_facts, .answer = "Read.",
       .native_receipts = receipts},
      kNoResearch);
  ASSERT_TRUE(made) << made.error().diagnostic;
  EXPECT_TRUE(holds(made->set, user_facts[0]));
  EXPECT_TRUE(holds(made->set, user_facts[1]));
  EXPECT_TRUE(holds(made->set, native[0]));
  EXPECT_TRUE(holds(made->set, native[1]));
  EXPECT_FALSE(holds(made->set, native[3]));
  EXPECT_EQ(count_kind(made->set, TrustedFactSourceKind::model_output), 1u);
}

TEST(CompletedTurnFactsTest, PromptTakesItsDigestFormWhenProtectedFactsAloneDoNotFit) {
  const std::string prompt(24000, 'p');
  const auto request = request_with(prompt);
  const auto digest_fact = user_prompt_digest_fact(kTurn, prompt);
  ASSERT_TRUE(digest_fact);

  ResearchTurnFacts fits_with_digest;
  for (int i = 1; i <= 40; ++i) fits_with_digest.research_list.push_back(proposition_fact(i, 560));
  const Json mapping = Json::object();
  const std::vector<NativeReceipt> receipts = {receipt("research_new", "web.public.research")};
  const CompletedTurnFactInputs inputs{.request = request, .native_receipts = receipts,
                                       .research_mapping = &mapping};
  auto made = trusted_fact_set_for_completed_turn(inputs, FakeResearch(fits_with_digest));
  ASSERT_TRUE(made) << made.error().diagnostic;
  EXPECT_EQ(made->set.facts.size(), 41u);
  EXPECT_TRUE(holds(made->set, *digest_fact));
  EXPECT_FALSE(holds(made->set, prompt_like_fact(prompt)));

  ResearchTurnFacts too_large = fits_with_digest;
  for (int i = 41; i <= 64; ++i) too_large.research_list.push_back(proposition_fact(i, 560));
  auto refused = trusted_fact_set_for_completed_turn(inputs, FakeResearch(too_large));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "turn_trusted_fact_invalid");
  EXPECT_EQ(refused.error().diagnostic, "trusted fact bounds were exceeded");
}

TEST(CompletedTurnFactsTest, RefusedPromptYieldsItsDigestFact) {
  const std::string prompt(30000, 'q');
  auto made = trusted_fact_set_for_completed_turn({.request = request_with(prompt)}, kNoResearch);
  ASSERT_TRUE(made) << made.error().diagnostic;
  ASSERT_EQ(made->set.facts.size(), 1u);
  const TrustedFact& fact = made->set.facts[0];
  EXPECT_EQ(fact.field_id, "user_prompt_digest");
  EXPECT_EQ(fact.subject_id, "turn:turn_1");
  EXPECT_EQ(fact.provenance.source_digest, foundation::sha256_hex(prompt));
  EXPECT_EQ(fact.provenance.prompt_span->end_byte, 30000u);
}

routing::facts::TrustedPresentedSelection selection_citing(const std::string& url) {
  routing::facts::TrustedPresentedOption option;
  option.option_id = "opt_1";
  option.display_index = 1;
  option.canonical_result_id = "result_1";
  option.canonical_evidence_ids = {"evidence_1"};
  option.citation_urls = {url};
  option.supported_criteria = {"open late"};
  routing::facts::TrustedPresentedSelection selection;
  selection.selection_id = "sel_1";
  selection.plan_id = "plan_1";
  selection.requested_count = 1;
  selection.supported_option_count = 1;
  selection.requested_count_satisfied = true;
  selection.provider_final_disposition =
      routing::facts::TrustedSelectionProviderDisposition::selected;
  selection.selected_provider = "duckduckgo_lite";
  selection.retrieved_at_unix_ms = 1700000000000;
  selection.query_plan_digest = std::string(64, 'a');
  selection.result_set_digest = std::string(64, 'b');
  selection.options = {option};
  return selection;
}

TEST(CompletedTurnFactsTest, DisagreeingEvidenceFailsTheTurn) {
  const auto request = request_with("Find a cafe");
  const std::string url = "https://example.com/cafe";
  const auto cited = selection_citing(url);
  const std::vector<PublicSourceEvidence> agreeing = {public_source(url, "Open late")};
  const std::vector<PublicSourceEvidence> differing = {public_source(url, "Open late"),
                                       public_source(url, "Closed")};
  const std::vector<NativeReceipt> research = {receipt("research_new", "web.public.research")};
  const Json mapping = Json::object();

  struct Case {
    std::string name;
    CompletedTurnFactInputs inputs;
    std::string code;
  } cases[] = {
      {"research without mapping", {.request = request, .native_receipts = research},
       "turn_trusted_research_mapping_missing"},
      {"research verifier refusal",
       {.request = request, .native_receipts = research, .research_mapping = &mapping},
       "test_research_refused"},
      {"citation without source", {.request = request, .presented_selection = &cited},
       "turn_presented_selection_source_missing"},
      {"ambiguous citation",
       {.request = request, .public_sources = differing, .presented_selection = &cited},
       "turn_presented_selection_source_invalid"},
  };
  for (const Case& c : cases) {
    auto made = trusted_fact_set_for_completed_turn(c.inputs, kNoResearch);
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error().code, c.code) << c.name;
    EXPECT_EQ(made.error().stage, "trusted_fact_persistence") << c.name;
    EXPECT_EQ(made.error().turn_id, "turn_1") << c.name;
  }

  auto selected = trusted_fact_set_for_completed_turn(
      {.request = request, .answer = "Try this one.", .public_sources = agreeing,
       .presented_selection = &cited},
      kNoResearch);
  ASSERT_TRUE(selected) << selected.error().diagnostic;
  const auto selection_fact = TrustedFact::validated_presented_selection(
      kTurn, cited, {foundation::sha256_hex("Open late")});
  ASSERT_TRUE(selection_fact);
  EXPECT_TRUE(holds(selected->set, *selection_fact));
  EXPECT_EQ(count_kind(selected->set, TrustedFactSourceKind::public_evidence), 0u);
}

// A compact selection of one option, its public-retrieve receipt and the source of its result.
struct CompactSelectionTurn {
  static constexpr std::string_view kUrl = "https://example.com/cafe/1";
  // "evidence_" + sha256sum of "vask.public_result_evidence.v1\0result_1\0" and the SHA-256 of
  // "Open late".
  static constexpr std::string_view kEvidenceId =
      "evidence_13fbd9a1fa6934623d4e1f8531a92457f992cfb3384d3a77eae00af10daee2bd";

  routing::facts::TrustedPresentedSelection selection = [] {
    auto selection = routing::facts::fixtures::compact_selection(1);
    selection.options[0].canonical_evidence_ids = {std::string(kEvidenceId)};
    selection.options[0].citation_urls = {std::string(kUrl)};
    return selection;
  }();
  std::vector<NativeReceipt> receipts = [] {
    NativeReceipt retrieve = receipt(
        "retrieve_1", "web.public.retrieve",
        Json{{"providerResultRecords",
              {{{"queryId", "q1"},
                {"canonicalQueryDigest", std::string(64, 'd')},
                {"resultId", "result_1"},
                {"title", "Cafe"},
                {"canonicalUrl", kUrl},
                {"snippet", "Open late"},
                {"providerOrder", 1},
                {"retrievedAtUnixMs", 1700000000000}}}}});
    retrieve.effect_digest = "effect_1";
    return std::vector{retrieve};
  }();
  std::vector<PublicSourceEvidence> sources = {public_source(std::string(kUrl), "Open late")};
};

TEST(CompletedTurnFactsTest, CompactSelectionOptionsYieldTheirResultEvidence) {
  const auto request = request_with("Find a cafe open late");
  const CompactSelectionTurn turn;
  auto made = trusted_fact_set_for_completed_turn(
      {.request = request, .answer = "Cafe 1 is open late.", .native_receipts = turn.receipts,
       .public_sources = turn.sources, .presented_selection = &turn.selection},
      kNoResearch);
  ASSERT_TRUE(made) << made.error().diagnostic;
  routing::facts::TrustedPublicResultEvidence expected = routing::facts::fixtures::result_evidence();
  expected.evidence_id = std::string(CompactSelectionTurn::kEvidenceId);
  expected.canonical_url = std::string(CompactSelectionTurn::kUrl);
  expected.content_digest = foundation::sha256_hex("Open late");
  const auto evidence_fact = TrustedFact::verified_public_result_evidence(kTurn, expected);
  ASSERT_TRUE(evidence_fact) << evidence_fact.error().message();
  EXPECT_TRUE(holds(made->set, *evidence_fact));
  // Prompt, selection, one result evidence, the receipt's native result and the answer.
  EXPECT_EQ(made->set.facts.size(), 5u);
}

TEST(CompletedTurnFactsTest, CompactSelectionThatDisagreesWithItsReceiptFails) {
  const auto request = request_with("Find a cafe open late");
  struct Case {
    std::string name;
    std::function<void(CompactSelectionTurn&)> alter;
    std::string code;
  } cases[] = {
      {"selection without authority", [](auto& t) { t.selection.evidence_authority.reset(); },
       "turn_trusted_fact_invalid"},
      {"other effect", [](auto& t) { t.receipts[0].effect_digest = "effect_2"; },
       "turn_compact_selection_receipt_missing"},
      {"records unreadable", [](auto& t) { t.receipts[0].native_result = Json{{"x", 1}}; },
       "turn_compact_selection_result_invalid"},
      {"unknown result", [](auto& t) { t.selection.options[0].canonical_result_id = "result_9"; },
       "turn_compact_selection_result_missing"},
      {"snippet differs from source",
       [](auto& t) { t.sources = {public_source(std::string(t.kUrl), "Closed")}; },
       "turn_compact_selection_source_missing"},
      {"evidence id not derived",
       [](auto& t) { t.selection.options[0].canonical_evidence_ids = {"evidence_1"}; },
       "turn_compact_selection_evidence_mismatch"},
  };
  for (const Case& c : cases) {
    CompactSelectionTurn turn;
    c.alter(turn);
    auto made = trusted_fact_set_for_completed_turn(
        {.request = request, .native_receipts = turn.receipts, .public_sources = turn.sources,
         .presented_selection = &turn.selection},
        kNoResearch);
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error().code, c.code) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::answers
