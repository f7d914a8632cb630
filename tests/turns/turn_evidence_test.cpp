#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "routing/contracts.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/structural_reduction.hpp"
#include "turns/tagged_records.hpp"

namespace vask::turns {
namespace {

using foundation::Json;
using Status = execution::receipts::NativeReceiptStatus;

Json parse(std::string_view text) { return *foundation::read_json(text); }

// A mod's tag, which binds a plan of at most one capability.
const explicit_tags::ExplicitTagBindingV1 kBinding{
    1, {}, explicit_tags::ExplicitTagSource::user_explicit, std::string(64, 'a'), "notes"};

// A valid native-effect plan for routing's valid decision, binding notes.create to its executor
// and resolver, bound to kBinding.
routing::TurnPlan notes_plan() {
  routing::TurnPlan plan;
  plan.turn_id = "turn-1";
  plan.provider_availability = {{"b", true}, {"a", false}};
  plan.output_kind = routing::TurnOutputKind::native_effect;
  plan.output_schema_id = "vask.native_effect.v1";
  plan.required_capability_ids = {"notes.create"};
  plan.execution_bindings = {{"notes.create", routing::ExecutionLocus::trusted_local_broker,
                              "notes.create.native.v1", "notes.create.resolver.v1"}};
  plan.evidence_requirements = {routing::PlanEvidenceRequirement::content_model_receipt,
                                routing::PlanEvidenceRequirement::native_receipt};
  plan.explicit_tag_binding = kBinding;
  return plan;
}

execution::receipts::NativeReceipt receipt(const char* capability,
                                           execution::receipts::NativeReceiptStatus status,
                                           std::optional<const char*> executor) {
  execution::receipts::NativeReceipt native;
  native.receipt_id = "n1";
  native.capability_id = capability;
  native.status = status;
  native.resource_resolver_id = std::string(capability) + ".resolver.v1";
  if (executor) native.native_executor_id = *executor;
  return native;
}

routing::facts::TrustedFactSet fact_set(const char* origin_turn) {
  auto fact = routing::facts::TrustedFact::verified_user_prompt(origin_turn, "Hello there");
  EXPECT_TRUE(fact) << fact.error().message();
  auto set = routing::facts::TrustedFactSet::make("session-1", origin_turn, 1700000000000, {*fact});
  EXPECT_TRUE(set) << set.error().message();
  return *set;
}

PersistedTurnEvidence completed_evidence() {
  CompletedTurnEvidenceParts parts;
  parts.decision = routing::testing::valid_decision();
  parts.turn_plan = notes_plan();
  auto plan_digest = parts.turn_plan.digest();
  EXPECT_TRUE(plan_digest) << plan_digest.error().message;
  parts.turn_plan_digest = plan_digest.value_or("");
  parts.trusted_fact_set = fact_set("turn-1");
  auto fact_digest = parts.trusted_fact_set.digest();
  EXPECT_TRUE(fact_digest) << fact_digest.error().message();
  parts.trusted_fact_set_digest = fact_digest.value_or("");
  parts.routing_receipt.turn_id = "turn-1";
  parts.native_receipts = {receipt("notes.create", Status::success, "notes.create.native.v1")};
  return completed_with_trusted_facts(std::move(parts));
}

std::string plan_check(const PersistedTurnEvidence& evidence) {
  auto check = validate_turn_plan_evidence(evidence);
  return check ? "" : check.error();
}

std::string fact_check(const PersistedTurnEvidence& evidence) {
  auto check = validate_trusted_fact_evidence(evidence);
  return check ? "" : check.error();
}

TEST(PersistedTurnEvidenceTest, CompletedEvidenceCopiesThePlansBindingAndPassesBothChecks) {
  const PersistedTurnEvidence evidence = completed_evidence();
  EXPECT_EQ(evidence.schema_version, 6);
  EXPECT_EQ(evidence.explicit_tag_binding, kBinding);
  EXPECT_EQ(plan_check(evidence), "");
  EXPECT_EQ(fact_check(evidence), "");
  const Json written = to_json_value(evidence);
  EXPECT_FALSE(written.contains("structuralReductions"));
  EXPECT_FALSE(written.contains("deliveryReceipt"));
  auto back = read_persisted_turn_evidence(written);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, evidence);
}

TEST(PersistedTurnEvidenceTest, PlanCheckRefusals) {
  struct Case {
    const char* name;
    std::function<void(PersistedTurnEvidence&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"legacy without plan",
       [](auto& e) {
         e.schema_version = 5;
         e.turn_plan.reset();
         e.turn_plan_digest.reset();
       },
       ""},
      {"current without plan",
       [](auto& e) {
         e.turn_plan.reset();
         e.turn_plan_digest.reset();
       },
       "the accepted turn plan evidence is incomplete"},
      {"legacy with digest only",
       [](auto& e) {
         e.schema_version = 5;
         e.turn_plan.reset();
       },
       "the accepted turn plan evidence is incomplete"},
      {"binding loses its mod tag",
       [](auto& e) { e.explicit_tag_binding->mod_tag.reset(); },
       "the persisted explicit tag binding conflicts with the accepted turn plan"},
      {"digest differs", [](auto& e) { e.turn_plan_digest = std::string(64, '0'); },
       "the turn plan digest does not match the accepted plan"},
      {"plan of another turn", [](auto& e) { e.decision.turn_id = "turn-2"; },
       "the turn plan is bound to a different turn"},
      {"receipt of an unplanned capability",
       [](auto& e) {
         e.native_receipts.push_back(receipt("mail.send", Status::success, "mail.send.native.v1"));
       },
       "a persisted native receipt is absent from the accepted turn plan"},
      {"receipt without executor",
       [](auto& e) {
         e.native_receipts = {receipt("notes.create", Status::success, std::nullopt)};
       },
       "a persisted native receipt conflicts with its accepted execution locus"},
      {"a prose plan accepts any receipt",
       [](auto& e) {
         routing::TurnPlan prose = notes_plan();
         prose.output_kind = routing::TurnOutputKind::conversational_prose;
         prose.output_schema_id = "vask.conversational_prose.v1";
         prose.required_capability_ids.clear();
         prose.execution_bindings.clear();
         prose.evidence_requirements = {routing::PlanEvidenceRequirement::content_model_receipt};
         e.turn_plan = routing::turn_plan_json(prose);
         e.turn_plan_digest = prose.digest().value();
         e.native_receipts.push_back(receipt("mail.send", Status::failed, std::nullopt));
       },
       ""},
  };
  for (const Case& c : cases) {
    PersistedTurnEvidence evidence = completed_evidence();
    c.change(evidence);
    EXPECT_EQ(plan_check(evidence), c.expected) << c.name;
  }
}

TEST(PersistedTurnEvidenceTest, FactCheckRefusals) {
  PersistedTurnEvidence current = completed_evidence();
  current.trusted_fact_set.reset();
  current.trusted_fact_set_digest.reset();
  EXPECT_EQ(fact_check(current), "the trusted fact evidence is incomplete");
  current.status = ChatTurnStatus::clarification_required;
  EXPECT_EQ(fact_check(current), "");

  PersistedTurnEvidence foreign = completed_evidence();
  foreign.trusted_fact_set = fact_set("turn-2");
  foreign.trusted_fact_set_digest = foreign.trusted_fact_set->digest().value();
  EXPECT_EQ(fact_check(foreign), "the trusted fact set digest or origin turn does not match");

  PersistedTurnEvidence tampered = completed_evidence();
  tampered.trusted_fact_set->created_at_ms += 1;
  EXPECT_EQ(fact_check(tampered), tampered.trusted_fact_set->validate().error().message());
}

TEST(PersistedTurnEvidenceTest, DeliveryReceiptNeedsTheBackingItsTierRequires) {
  auto with_tier = [](DeliveryTierV1 tier, Status status, bool content_model) {
    PersistedTurnEvidence evidence = completed_evidence();
    std::vector<DeliverableReductionV1> reductions;
    std::optional<std::string> code;
    if (tier == DeliveryTierV1::reduced) {
      reductions.push_back({"$.a", DeliverableFieldClassV1::structural,
                            DeliverableReductionReasonV1::absent, std::nullopt});
    }
    if (tier == DeliveryTierV1::salvaged) code = "turn_failed";
    evidence.delivery_receipt =
        *DeliverableReductionReceiptV1::create("notes.create", tier, reductions, std::nullopt, code);
    evidence.native_receipts = {receipt("notes.create", status, "notes.create.native.v1")};
    if (content_model) {
      evidence.content_model_receipt =
          ContentModelReceipt{ContentModelKind::local, std::nullopt, "m", Json(nullptr)};
    }
    auto check = validate_delivery_receipt_evidence(evidence);
    return check ? std::string() : check.error();
  };
  const std::string no_effect = "the persisted delivery receipt has no matching verified native effect";
  const std::string no_model = "the persisted reduced delivery has no content-model explanation";
  EXPECT_EQ(with_tier(DeliveryTierV1::complete, Status::success, false), "");
  EXPECT_EQ(with_tier(DeliveryTierV1::complete, Status::partial, false), no_effect);
  EXPECT_EQ(with_tier(DeliveryTierV1::reduced, Status::success, false), no_model);
  EXPECT_EQ(with_tier(DeliveryTierV1::reduced, Status::success, true), "");
  EXPECT_EQ(with_tier(DeliveryTierV1::salvaged, Status::failed, true), "");
  EXPECT_EQ(with_tier(DeliveryTierV1::salvaged, Status::failed, false), no_model);
  EXPECT_EQ(with_tier(DeliveryTierV1::static_fallback, Status::failed, false), "");

  PersistedTurnEvidence broken = completed_evidence();
  broken.delivery_receipt = DeliverableReductionReceiptV1{};
  broken.delivery_receipt->reduction_count = 3;
  EXPECT_EQ(validate_delivery_receipt_evidence(broken),
            ContractCheck(std::unexpected("deliverable reduction receipt is invalid")));
}

TEST(PersistedTurnEvidenceTest, ReadingForms) {
  const Json written = to_json_value(completed_evidence());
  Json trimmed = written;
  trimmed["unknown"] = 1;
  trimmed.erase("nativeReceipts");
  auto missing = read_persisted_turn_evidence(trimmed);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `nativeReceipts`");

  Json array = Json::array();
  for (auto it = written.begin(); it != written.end(); ++it) array.push_back(it.value());
  ASSERT_EQ(array.size(), 14u);
  array.erase(array.end() - 1);  // explicitTagBinding: 13 elements remain
  auto short_form = read_persisted_turn_evidence(array);
  ASSERT_TRUE(short_form) << short_form.error().message;
  EXPECT_FALSE(short_form->explicit_tag_binding);
  array.erase(array.end() - 1);
  auto too_short = read_persisted_turn_evidence(array);
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().message,
            "invalid length 12, expected struct PersistedTurnEvidence with 16 elements");
}

TEST(PersistedTurnEvidenceTest, ClarificationResultKeepsOnlyAWellFormedBinding) {
  data::ChatMessageRecord message;
  message.message_id = "message_1";
  message.session_id = "chat_1";
  message.turn_id = "turn_1";
  message.metadata = Json{{"explicitTagBinding", foundation::write_json_value(kBinding)}};
  ChatTurnResult result = clarification_result(message, routing::testing::valid_decision(), {});
  EXPECT_EQ(result.status, ChatTurnStatus::clarification_required);
  EXPECT_EQ(result.turn_id, "turn_1");
  EXPECT_EQ(result.explicit_tag_binding, kBinding);

  message.metadata = Json{{"explicitTagBinding", "not a binding"}};
  message.turn_id.reset();
  result = clarification_result(message, routing::testing::valid_decision(), {});
  EXPECT_FALSE(result.explicit_tag_binding);
  EXPECT_EQ(result.turn_id, "");
}

TEST(StructuralReductionTest, Validation) {
  const std::string evidence = "structural reduction evidence is invalid";
  const std::string path = "structural reduction schema path is invalid";
  auto reduction = [](std::size_t listed, std::uint16_t count, bool truncated) {
    StructuralReductionV1 r{1, "cap.x", StructuralReductionKindV1::omitted, {}, count, truncated,
                            std::string(64, 'c')};
    for (std::size_t i = 0; i < listed; ++i) r.affected_schema_paths.push_back("$.f[" + std::to_string(i) + "]");
    return r;
  };
  auto check = [](const StructuralReductionV1& r) {
    auto result = r.validate();
    return result ? std::string() : result.error();
  };
  EXPECT_EQ(check(reduction(32, 40, true)), "");
  EXPECT_EQ(check(reduction(33, 40, true)), evidence);
  EXPECT_EQ(check(reduction(3, 3, true)), evidence);
  EXPECT_EQ(check(reduction(3, 3, false)), "");
  EXPECT_EQ(check(reduction(0, 0, false)), evidence);
  StructuralReductionV1 upper = reduction(1, 1, false);
  upper.capability_id = "Cap.x";
  EXPECT_EQ(check(upper), evidence);
  for (std::string bad : {std::string("f"), "$" + std::string(512, 'a'), std::string("$.a b")}) {
    StructuralReductionV1 r = reduction(1, 1, false);
    r.affected_schema_paths = {bad};
    EXPECT_EQ(check(r), path) << bad;
  }
  StructuralReductionV1 repeated = reduction(2, 2, false);
  repeated.affected_schema_paths[1] = repeated.affected_schema_paths[0];
  EXPECT_EQ(check(repeated), path);
}

TEST(TaggedRecordsTest, SmallRecords) {
  auto state = foundation::read_json_value<routing::WorkflowContinuationState>(
      parse(R"({"workflowId":"w","continuationId":"c","stateDigest":"s","more":1})"));
  EXPECT_TRUE(state);
  auto missing = foundation::read_json_value<routing::WorkflowContinuationState>(
      parse(R"({"workflowId":"w","continuationId":"c"})"));
  EXPECT_EQ(missing.error().message, "missing field `stateDigest`");
  for (const char* text : {R"({"reusedTokens":-1,"evaluatedTokens":1})",
                           R"({"reusedTokens":4294967296,"evaluatedTokens":1})", "[1]"}) {
    EXPECT_FALSE(foundation::read_json_value<LocalPromptCacheDiagnostics>(parse(text))) << text;
  }
}

}  // namespace
}  // namespace vask::turns
