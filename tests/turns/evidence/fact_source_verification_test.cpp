#include "turns/evidence/fact_source_verification.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "routing/facts/fact_fixtures.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::turns::evidence {
namespace {

using execution::web::provider::ProviderCoordinatorReceipt;
using execution::web::provider::ProviderResultRecord;
using foundation::Json;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactSet;
namespace fixtures = routing::facts::fixtures;

constexpr std::string_view kTurn = "turn_1";
constexpr std::string_view kNoLongerMatches =
    "trusted fact no longer matches its exact source evidence";

TrustedFact made(routing::facts::FactResult<TrustedFact> fact) {
  EXPECT_TRUE(fact.has_value()) << fact.error().message();
  return fact ? std::move(*fact) : TrustedFact{};
}

// The facts as they stand in a set; their order is the order of checking.
TrustedFactSet set_of(std::vector<TrustedFact> facts) {
  TrustedFactSet set;
  set.facts = std::move(facts);
  return set;
}

// The diagnostic of a failed check, or "passes".
std::string outcome(const Json& result, const TrustedFactSet& set) {
  auto checked = validate_trusted_fact_sources(result, set);
  if (checked) return "passes";
  EXPECT_EQ(checked.error().code, "activity_fact_source_invalid");
  EXPECT_FALSE(checked.error().entity_kind.has_value());
  return checked.error().diagnostic;
}

Json receipt(std::string id, std::string capability, Json native_result,
             std::string status = "success") {
  execution::receipts::NativeReceipt receipt;
  receipt.receipt_id = std::move(id);
  receipt.turn_id = kTurn;
  receipt.capability_id = std::move(capability);
  receipt.effect_digest = std::string(64, 'e');
  receipt.native_result = std::move(native_result);
  Json written = execution::receipts::receipt_json(receipt);
  written["status"] = std::move(status);
  return written;
}

// A public source that passes its integrity check.
Json public_source(const std::string& url, const std::string& text,
                   const std::string& title = "Cafe") {
  return {{"title", title},
          {"canonicalUrl", url},
          {"canonicalOrigin", "https://example.com"},
          {"destinationBinding", foundation::sha256_hex(url)},
          {"text", text},
          {"textDigest", foundation::sha256_hex(text)},
          {"sourceTimestamp", nullptr},
          {"retrievedBytes", text.size()},
          {"retrievedAtUnixMs", 1700000000000}};
}

Json result_with(const std::string& prompt) {
  return {{"turnId", kTurn},
          {"userMessage", {{"content", prompt}}},
          {"nativeReceipts", Json::array()},
          {"publicSources", Json::array()}};
}

TEST(FactSourceVerification, EmptySetPassesWhateverTheResultHolds) {
  EXPECT_EQ(outcome(Json::object(), TrustedFactSet{}), "passes");
}

TEST(FactSourceVerification, PromptFactsMatchThePrompt) {
  const TrustedFact fact = made(TrustedFact::verified_user_prompt(kTurn, "What is my rent?"));
  EXPECT_EQ(outcome(result_with("What is my rent?"), set_of({fact})), "passes");
  EXPECT_EQ(outcome(result_with("What is my rent!"), set_of({fact})), kNoLongerMatches);
}

TEST(FactSourceVerification, NativeStringFactsNeedTheCanonicalResultOfTheirReceipt) {
  const Json native = Json::parse(R"({"b":[1,2],"a":"x"})");
  const TrustedFact fact =
      made(TrustedFact::verified_native_result(kTurn, "r1", "calc.evaluate", native));
  ASSERT_EQ(std::get<routing::facts::TrustedFactValue::String>(fact.value.alternative).value,
            R"({"a":"x","b":[1,2]})");
  auto reformatted_text = fact;
  std::get<routing::facts::TrustedFactValue::String>(reformatted_text.value.alternative).value =
      R"({"b":[1,2],"a":"x"})";
  auto unlocated = fact.provenance;
  unlocated.source_locator = "receipt:r1";
  const TrustedFact no_locator =
      made(TrustedFact::make(fact.subject_id, fact.field_id, fact.value, unlocated));
  auto bare = fact.provenance;
  bare.source_locator = "native_receipt:";
  const TrustedFact bare_locator =
      made(TrustedFact::make(fact.subject_id, fact.field_id, fact.value, bare));

  struct Case {
    std::string name;
    TrustedFact fact;
    Json receipts;
    std::string expected;
  };
  const Json matching = receipt("r1", "calc.evaluate", native);
  const Json other = receipt("r1", "calc.evaluate", Json{{"a", "y"}});
  const Case cases[] = {
      {"matching receipt", fact, Json::array({matching}), "passes"},
      {"second receipt of the same id matches", fact, Json::array({other, matching}), "passes"},
      {"changed result", fact, Json::array({other}), std::string(kNoLongerMatches)},
      {"failed receipt", fact, Json::array({receipt("r1", "calc.evaluate", native, "failed")}),
       std::string(kNoLongerMatches)},
      {"other receipt id", fact, Json::array({receipt("r2", "calc.evaluate", native)}),
       std::string(kNoLongerMatches)},
      {"no receipts", fact, Json::array(), std::string(kNoLongerMatches)},
      {"text not canonical", reformatted_text, Json::array({matching}),
       std::string(kNoLongerMatches)},
      {"locator without prefix", no_locator, Json::array(),
       "trusted native fact has no receipt locator"},
      {"empty receipt id", bare_locator, Json::array({matching}), std::string(kNoLongerMatches)},
  };
  for (const Case& c : cases) {
    Json result = result_with("prompt");
    result["nativeReceipts"] = c.receipts;
    EXPECT_EQ(outcome(result, set_of({c.fact})), c.expected) << c.name;
  }
}

TEST(FactSourceVerification, PublicSourceReferencesNeedTheirSource) {
  const std::string url = "https://example.com/cafe";
  const Json source = public_source(url, "Open late");
  const TrustedFact fact = made(
      TrustedFact::verified_public_source(kTurn, foundation::sha256_hex("Open late"), "Cafe", url));
  Json result = result_with("prompt");
  result["publicSources"] = Json::array({source});
  EXPECT_EQ(outcome(result, set_of({fact})), "passes");
  result["publicSources"][0]["title"] = "Other cafe";
  EXPECT_EQ(outcome(result, set_of({fact})), kNoLongerMatches);
}

TEST(FactSourceVerification, ModelOutputNeedsTheAnswerAndEvidenceOfOtherSources) {
  const TrustedFact prompt = made(TrustedFact::verified_user_prompt(kTurn, "Summarise it"));
  const TrustedFact answer = made(TrustedFact::validated_model_output(
      kTurn, "It is short.", {prompt.provenance.source_digest}));
  Json result = result_with("Summarise it");
  result["assistantMessage"] = {{"content", "It is short."}};
  EXPECT_EQ(outcome(result, set_of({prompt, answer})), "passes");
  // Without the prompt fact its digest is evidence of nothing in the set.
  EXPECT_EQ(outcome(result, set_of({answer})), kNoLongerMatches);
  result["assistantMessage"]["content"] = "It is long.";
  EXPECT_EQ(outcome(result, set_of({prompt, answer})), kNoLongerMatches);
  result.erase("assistantMessage");
  EXPECT_EQ(outcome(result, set_of({prompt, answer})), kNoLongerMatches);

  // A model-output string in a set of model-output facts only passes without evidence.
  auto unbound = answer.provenance;
  unbound.evidence_digests.clear();
  auto no_evidence = answer;
  no_evidence.provenance = unbound;
  Json answered = result_with("Summarise it");
  answered["assistantMessage"] = {{"content", "It is short."}};
  EXPECT_EQ(outcome(answered, set_of({no_evidence})), "passes");
}

TEST(FactSourceVerification, PresentedSelectionsNeedOneEmbeddedCopyAndConsistentSources) {
  const auto selection = fixtures::compact_selection(1);
  const std::string url = selection.options[0].citation_urls[0];
  const Json source = public_source(url, "Open late");
  const TrustedFact fact = made(TrustedFact::validated_presented_selection(
      kTurn, selection, {foundation::sha256_hex("Open late")}));
  const Json embedded = foundation::write_json_value(selection);

  struct Case {
    std::string name;
    Json receipt;
    Json sources;
    std::string expected;
  };
  const Case cases[] = {
      {"nested copy",
       {{"answer", {{"qualifiedSelection", embedded}}}},
       Json::array({source}),
       "passes"},
      {"identical sources",
       {{"qualifiedSelection", embedded}},
       Json::array({source, source}),
       "passes"},
      {"sources differ",
       {{"qualifiedSelection", embedded}},
       Json::array({source, public_source(url, "Closed")}),
       std::string(kNoLongerMatches)},
      {"two copies",
       {{"qualifiedSelection", embedded}, {"x", {{"qualifiedSelection", embedded}}}},
       Json::array({source}),
       std::string(kNoLongerMatches)},
      {"other key",
       {{"researchQualifiedSelection", embedded}},
       Json::array({source}),
       std::string(kNoLongerMatches)},
      {"no source",
       {{"qualifiedSelection", embedded}},
       Json::array(),
       std::string(kNoLongerMatches)},
  };
  for (const Case& c : cases) {
    Json result = result_with("prompt");
    result["publicSources"] = c.sources;
    result["contentModelReceipt"] = {{"kind", "local"}, {"modelId", "m"}, {"receipt", c.receipt}};
    EXPECT_EQ(outcome(result, set_of({fact})), c.expected) << c.name;
  }

  // Options citing no URL rebuild with no evidence digests.
  auto empty = fixtures::compact_selection(1);
  empty.provider_final_disposition =
      routing::facts::TrustedSelectionProviderDisposition::confirmed_no_results;
  empty.options.clear();
  empty.supported_option_count = 0;
  empty.requested_count_satisfied = false;
  empty.selected_provider.reset();
  empty.retrieved_at_unix_ms.reset();
  empty.result_set_digest.reset();
  empty.option_count_coverage = routing::facts::TrustedOptionCountCoverage::none;
  const TrustedFact none = made(TrustedFact::validated_presented_selection(kTurn, empty, {}));
  Json result = result_with("prompt");
  result["contentModelReceipt"] = {
      {"receipt", {{"qualifiedSelection", foundation::write_json_value(empty)}}}};
  EXPECT_EQ(outcome(result, set_of({none})), "passes");
}

TEST(FactSourceVerification, PublicResultEvidenceNeedsItsRetrieveReceiptAndSource) {
  auto evidence = fixtures::result_evidence();
  evidence.content_digest = foundation::sha256_hex("Open late");
  const TrustedFact fact = made(TrustedFact::verified_public_result_evidence(kTurn, evidence));
  ProviderResultRecord result_record;
  result_record.query_id = "q1";
  result_record.canonical_query_digest = evidence.exact_query_digest;
  result_record.result_id = evidence.canonical_result_id;
  result_record.title = "Cafe";
  result_record.canonical_url = evidence.canonical_url;
  result_record.snippet = "Open late";
  result_record.provider_order = 1;
  result_record.retrieved_at_unix_ms = evidence.retrieved_at_unix_ms;
  const Json record = foundation::write_json_value(result_record);
  const auto retrieve = [&](Json records, Json coordinator) {
    Json native = {{"providerResultRecords", std::move(records)}};
    if (!coordinator.is_null()) native["providerCoordinatorReceipt"] = std::move(coordinator);
    Json r = receipt("r1", "web.public.retrieve", std::move(native));
    r["effectDigest"] = evidence.native_effect_id;
    return r;
  };
  ProviderCoordinatorReceipt coordinator_receipt;
  coordinator_receipt.provider_policy = "duckduckgo_then_brave_v1";
  coordinator_receipt.selected_result_set_digest = evidence.selected_result_set_digest;
  const Json coordinator = foundation::write_json_value(coordinator_receipt);
  coordinator_receipt.selected_result_set_digest.reset();
  const Json other_coordinator = foundation::write_json_value(coordinator_receipt);
  Json changed_record = record;
  changed_record["snippet"] = "Closed";

  struct Case {
    std::string name;
    Json receipt;
    Json source;
    std::string expected;
  };
  const Case cases[] = {
      {"matching", retrieve(Json::array({record}), coordinator),
       public_source(evidence.canonical_url, "Open late"), "passes"},
      {"snippet changed", retrieve(Json::array({changed_record}), coordinator),
       public_source(evidence.canonical_url, "Open late"), std::string(kNoLongerMatches)},
      {"no coordinator receipt", retrieve(Json::array({record}), nullptr),
       public_source(evidence.canonical_url, "Open late"), std::string(kNoLongerMatches)},
      {"other result set", retrieve(Json::array({record}), other_coordinator),
       public_source(evidence.canonical_url, "Open late"), std::string(kNoLongerMatches)},
      {"source without integrity", retrieve(Json::array({record}), coordinator),
       [&] {
         Json source = public_source(evidence.canonical_url, "Open late");
         source["retrievedBytes"] = 1;
         return source;
       }(),
       std::string(kNoLongerMatches)},
  };
  for (const Case& c : cases) {
    Json result = result_with("prompt");
    result["nativeReceipts"] = Json::array({c.receipt});
    result["publicSources"] = Json::array({c.source});
    EXPECT_EQ(outcome(result, set_of({fact})), c.expected) << c.name;
  }
}

// A research output of plan_1 with the fixtures' proposition and the evidence behind the
// fixtures' observation, in its full JSON form.
Json research_output(const Json& source) {
  namespace planner = execution::web::planner;
  const auto observation = fixtures::observation();
  planner::ResearchExecutionOutput output;
  output.schema_version = 1;
  output.plan_id = "plan_1";
  planner::ResearchProposition proposition;
  proposition.proposition_id = "prop_1";
  proposition.obligation_kind = planner::ResearchObligationKind::attribute;
  proposition.claim = "The cafe opens before 8am";
  proposition.required = true;
  proposition.freshness.maximum_age_days = 30;
  proposition.source_requirement = {1, 1};
  output.propositions = {proposition};
  planner::ResearchEvidenceRecord evidence;
  evidence.evidence_id = observation.evidence_id;
  evidence.query_id = observation.query_id;
  evidence.proposition_ids = {"prop_1"};
  evidence.source = foundation::read_json_value<execution::web::retrieval::PublicSourceEvidence>(source).value();
  evidence.scalar_atoms = {observation.resolved_observations[0].scalar_atom};
  output.evidence = {evidence};
  output.citations = {{observation.evidence_id, {"prop_1"}, observation.citation_label,
                       observation.citation_url, observation.canonical_origin,
                       observation.text_digest}};
  return foundation::write_json_value(output);
}

TEST(FactSourceVerification, ResearchFactsRebuildFromTheResearchOutput) {
  const auto observation = fixtures::observation();
  const Json source = public_source(observation.citation_url, observation.observed_text,
                                    observation.citation_label);
  const Json output = research_output(source);
  const TrustedFact proposition = made(TrustedFact::verified_research_proposition(
      kTurn, "research-1", output, fixtures::proposition()));
  const TrustedFact observed = made(TrustedFact::verified_research_observation(kTurn, observation));

  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"intact", [](Json&) {}, "passes"},
      {"claim changed",
       [](Json& r) {
         r["nativeReceipts"][0]["nativeResult"]["propositions"][0]["claim"] = "Another claim";
       },
       std::string(kNoLongerMatches)},
      {"source not persisted", [](Json& r) { r["publicSources"] = Json::array(); },
       std::string(kNoLongerMatches)},
      {"citation retitled",
       [](Json& r) { r["nativeReceipts"][0]["nativeResult"]["citations"][0]["title"] = "Other"; },
       std::string(kNoLongerMatches)},
      {"scalar atom gone",
       [](Json& r) {
         r["nativeReceipts"][0]["nativeResult"]["evidence"][0]["scalarAtoms"] = Json::array();
       },
       std::string(kNoLongerMatches)},
  };
  for (const Case& c : cases) {
    Json result = result_with("prompt");
    result["nativeReceipts"] = Json::array({receipt("research-1", "web.public.research", output)});
    result["publicSources"] = Json::array({source});
    c.change(result);
    EXPECT_EQ(outcome(result, set_of({proposition, observed})), c.expected) << c.name;
  }
}

TEST(FactSourceVerification, EmbeddedValuesComeDepthFirstInDocumentOrder) {
  const Json value = Json::parse(R"({"a":{"k":1,"x":{"k":2}},"k":[{"k":3}],"z":[4,{"k":5}]})");
  std::vector<Json> found;
  collect_embedded_values(value, "k", found);
  EXPECT_EQ(found, (std::vector<Json>{1, 2, Json::parse(R"([{"k":3}])"), 3, 5}));
}

}  // namespace
}  // namespace vask::turns::evidence
