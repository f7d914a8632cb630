#include "turns/answers/content_model_receipts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/answers/structural_diagnostics.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using foundation::Json;
using routing::ContentModelTarget;
using routing::ReasoningRoute;

std::string compact(const Json& value) { return foundation::write_compact_json(value); }

TEST(ContentModelReceipts, PlanningReceiptKeepsOrderAndWrapsNonObjects) {
  std::optional<Json> slot;
  merge_planning_receipt(slot, "acceptedTurnPlan", 1);
  merge_planning_receipt(slot, "atomicExecution", 2);
  merge_planning_receipt(slot, "acceptedTurnPlan", 3);
  EXPECT_EQ(compact(*slot), R"({"acceptedTurnPlan":3,"atomicExecution":2})");
  std::optional<Json> text = Json("earlier");
  merge_planning_receipt(text, "capabilitySelection", Json::object());
  EXPECT_EQ(compact(*text), R"({"priorPlanning":"earlier","capabilitySelection":{}})");
}

TEST(ContentModelReceipts, TokensAreReadAtTheInnermostFinalResponse) {
  const Json completion = {{"inputTokens", 12}, {"outputTokens", 5}};
  Json evidence = completion_receipt_chain(Json{{"plan", 1}}, completion);
  EXPECT_EQ(compact(evidence),
            R"({"toolProposal":{"plan":1},"finalResponse":{"inputTokens":12,"outputTokens":5}})");
  append_content_model_receipt_evidence(evidence, "responseShape", "short");
  append_content_model_receipt_evidence(evidence, "qualifiedSelection", true);
  EXPECT_EQ(evidence["finalResponse"]["responseShape"], "short");
  EXPECT_EQ(completion_token_evidence(evidence), (std::pair<std::uint64_t, std::uint64_t>{12, 5}));
  EXPECT_EQ(completion_token_evidence(Json{{"inputTokens", 3}}), std::nullopt);
  EXPECT_EQ(completion_token_evidence(Json{{"inputTokens", -1}, {"outputTokens", 1}}),
            std::nullopt);
  EXPECT_EQ(completion_receipt_chain(std::nullopt, completion), completion);
}

TEST(ContentModelReceipts, ATurnTheSelectionAnsweredCountsTheSelectionsTokens) {
  const Json planning = {
      {"acceptedTurnPlan", {{"planDigest", "d"}}},
      {"capabilitySelection",
       {{"capabilitySelection",
         {{"contentModelReceipt", {{"inputTokens", 42}, {"outputTokens", 17}}}}}}}};
  EXPECT_EQ(completion_token_evidence(planning), (std::pair<std::uint64_t, std::uint64_t>{42, 17}));
}

TEST(ContentModelReceipts, LatencyIsStampedOnObjectsOnly) {
  EXPECT_EQ(with_first_token_latency(Json::object(), 42)["firstTokenLatencyMs"], 42);
  EXPECT_EQ(with_first_token_latency(Json::object(), std::nullopt), Json::object());
  EXPECT_EQ(with_first_token_latency("text", 42), "text");
}

TEST(ContentModelReceipts, ReceiptAndProvenanceFollowTheRoute) {
  const ResolvedModels local_only{"local-model", std::nullopt};
  const ResolvedModels with_cloud{"local-model", ResolvedModels::Cloud{"acme", "big-model"}};
  EXPECT_FALSE(planning_content_model_receipt(ReasoningRoute::cloud, local_only, Json(1)));
  EXPECT_FALSE(planning_content_model_receipt(ReasoningRoute::local, local_only, std::nullopt));
  EXPECT_FALSE(planning_content_model_receipt(ReasoningRoute::clarify, with_cloud, Json(1)));
  const auto cloud = planning_content_model_receipt(ReasoningRoute::cloud, with_cloud, Json(1));
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->provider_id, "acme");
  EXPECT_EQ(cloud->model_id, "big-model");
  EXPECT_EQ(compact(streaming_model_provenance(ReasoningRoute::local, with_cloud)),
            R"({"executionKind":"local","providerId":null,"modelId":"local-model"})");
  EXPECT_TRUE(streaming_model_provenance(ReasoningRoute::cloud, local_only).is_null());
}

TEST(ContentModelReceipts, ContractDigestsFallBackToAFixedSchemaDigest) {
  const auto plain = structured_contract_digests("not json");
  EXPECT_EQ(plain.contract_digest, foundation::sha256_hex("not json"));
  EXPECT_EQ(plain.schema_digest, foundation::sha256_hex("missing_output_schema"));
  const auto with_schema = structured_contract_digests(R"({"outputSchema":{"type":"object"}})");
  EXPECT_EQ(with_schema.schema_digest, foundation::sha256_hex(R"({"type":"object"})"));
}

TEST(ContentModelReceipts, StructuralDiagnosticsCarryDigestsOfTheContract) {
  const auto digests = structured_contract_digests(R"({"outputSchema":{}})");
  StructuralDiagnosticSetV1 diagnostics;
  diagnostics.attempt_kind = "initial";
  diagnostics.model_step = 2;
  diagnostics.contract_digest = digests.contract_digest;
  diagnostics.schema_digest = digests.schema_digest;
  diagnostics.field_paths = {"$.rows[0]"};
  diagnostics.validation_codes = {"type_mismatch"};
  EXPECT_EQ(compact(foundation::write_json_value(diagnostics)),
            R"({"schemaVersion":1,"attemptKind":"initial","modelStep":2,"contractDigest":")" +
                digests.contract_digest + R"(","schemaDigest":")" + digests.schema_digest +
                R"(","fieldPaths":["$.rows[0]"],"validationCodes":["type_mismatch"]})");
}

DeliverableReductionReceiptV1 delivered(std::vector<std::string> paths) {
  std::vector<DeliverableReductionV1> reductions;
  for (std::string& path : paths) {
    DeliverableReductionV1 reduction;
    reduction.schema_path = std::move(path);
    reductions.push_back(std::move(reduction));
  }
  const DeliveryTierV1 tier =
      reductions.empty() ? DeliveryTierV1::complete : DeliveryTierV1::reduced;
  return DeliverableReductionReceiptV1::create("deliverables.export_executive_docx", tier,
                                               std::move(reductions), std::nullopt, std::nullopt)
      .value();
}

TEST(ContentModelReceipts, SuccessDeliveryReceiptsMergeByNewSchemaPaths) {
  const auto merged = merge_success_delivery_receipts(delivered({"$.a", "$.b"}),
                                                      delivered({"$.b", "$.c"}));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->reductions.size(), 3u);
  EXPECT_EQ(merged->delivery_tier, DeliveryTierV1::reduced);
  EXPECT_EQ(merge_success_delivery_receipts(delivered({}), delivered({}))->delivery_tier,
            DeliveryTierV1::complete);
  DeliverableReductionReceiptV1 stopped = delivered({});
  stopped.terminal_code = "stopped";
  EXPECT_EQ(merge_success_delivery_receipts(delivered({}), stopped).error(),
            "terminal or breached delivery receipts cannot be merged as success");
}

TEST(ContentModelReceipts, ContentModelLocusMustMatchThePlan) {
  struct Case {
    ContentModelTarget target;
    std::optional<ContentModelKind> kind;
    bool provider, fits;
  };
  const Case cases[] = {
      {ContentModelTarget::active_on_device, ContentModelKind::local, false, true},
      {ContentModelTarget::active_on_device, ContentModelKind::local, true, false},
      {ContentModelTarget::configured_cloud, ContentModelKind::cloud, true, true},
      {ContentModelTarget::configured_cloud, ContentModelKind::cloud, false, false},
      {ContentModelTarget::deterministic_native, std::nullopt, false, true},
      {ContentModelTarget::deterministic_native, ContentModelKind::local, false, false},
  };
  for (const Case& c : cases) {
    const auto checked = validate_content_model_locus(c.target, c.kind, c.provider, "turn-1");
    EXPECT_EQ(checked.has_value(), c.fits);
    if (!checked) {
      EXPECT_EQ(checked.error().code, "turn_content_model_locus_mismatch");
      EXPECT_EQ(checked.error().turn_id, "turn-1");
    }
  }
}

NativeReceipt bound_receipt(std::string capability) {
  NativeReceipt receipt;
  receipt.capability_id = std::move(capability);
  receipt.native_executor_id = "notes.native.v1";
  receipt.resource_resolver_id = "notes.resolver.v1";
  receipt.reasoning_route = ReasoningRoute::cloud;
  receipt.content_model_provider_id = "acme";
  receipt.content_model_id = "big-model";
  return receipt;
}

TEST(ContentModelReceipts, NativeReceiptsMustComeFromTheBoundLocus) {
  routing::TurnPlan plan;
  plan.content_model_target = ContentModelTarget::configured_cloud;
  plan.execution_bindings = {{"notes.create", routing::ExecutionLocus::trusted_local_broker,
                              "notes.native.v1", "notes.resolver.v1"}};
  plan.provider_availability = {{"acme", true}, {"other", false}};
  struct Case {
    const char* name;
    void (*change)(NativeReceipt&);
    const char* code;  // nullptr: accepted
  };
  const Case cases[] = {
      {"bound", [](NativeReceipt&) {}, nullptr},
      {"unbound capability", [](NativeReceipt& r) { r.capability_id = "notes.delete"; },
       "turn_execution_locus_unbound"},
      {"other executor", [](NativeReceipt& r) { r.native_executor_id = "x"; },
       "turn_execution_locus_mismatch"},
      {"no resolver", [](NativeReceipt& r) { r.resource_resolver_id.reset(); },
       "turn_execution_locus_mismatch"},
      {"unavailable provider", [](NativeReceipt& r) { r.content_model_provider_id = "other"; },
       "turn_native_receipt_reasoning_locus_mismatch"},
      {"unlisted provider", [](NativeReceipt& r) { r.content_model_provider_id = "new"; },
       "turn_native_receipt_reasoning_locus_mismatch"},
      {"local route", [](NativeReceipt& r) { r.reasoning_route = ReasoningRoute::local; },
       "turn_native_receipt_reasoning_locus_mismatch"},
      {"empty model id", [](NativeReceipt& r) { r.content_model_id = ""; },
       "turn_native_receipt_reasoning_locus_mismatch"},
  };
  for (const Case& c : cases) {
    std::vector<NativeReceipt> receipts = {bound_receipt("notes.create"),
                                           bound_receipt("notes.create")};
    c.change(receipts[1]);
    const auto checked = validate_native_receipt_loci(plan, receipts, "turn-2");
    if (c.code == nullptr) {
      EXPECT_TRUE(checked) << c.name;
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().code, c.code) << c.name;
      EXPECT_EQ(checked.error().stage, "native_execution") << c.name;
    }
  }
  EXPECT_TRUE(validate_native_receipt_loci(routing::TurnPlan{}, {}, "turn-2"));
}

}  // namespace
}  // namespace vask::turns::answers
