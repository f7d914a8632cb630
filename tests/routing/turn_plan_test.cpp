#include "routing/turn_plan.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::descriptor;
using testing::manifest_with;
using testing::valid_decision;
using testing::valid_snapshot;
using E = PlanEvidenceRequirement;
using P = SemanticPostcondition;

// Projections written by hand; their SHA-256 computed with sha256sum.
constexpr const char* kVersion7Text =
    R"({"schemaVersion":7,"turnId":"turn-1","outputKind":"conversational_prose",)"
    R"("evidenceAuthority":"current_request","requiredCapabilityIds":[],)"
    R"("reasoningProviderConstraint":"on_device","contentModelTarget":"active_on_device",)"
    R"("executionBindings":[],"networkPolicy":"available","providerAvailability":{"a":false,)"
    R"("b":true},"requestedFilename":null,"outputSchemaId":"vask.conversational_prose.v1",)"
    R"("trustedFactRefs":[],"evidenceRequirements":["content_model_receipt"],)"
    R"("semanticPostconditions":[],"publicRetrievalMode":"none","requestedCandidateCount":null})";

struct Golden {
  std::uint16_t version;
  const char* digest;
};
constexpr Golden kGoldenDigests[] = {
    {7, "8b85a35f68280a874d2b72053bc0f6d2b1fc964d45fbff2121dec649c83f0577"},
    {6, "5b1c54c06af87bd7ef8d42a809d1f261a820776f030c0e51112c7f8d155644b4"},
    {5, "9eeed82921af509aaa8a334e9a8cbfb6369720d55fe75ca4c126fd2d9acf5869"},
    {2, "00f5c32e7bfbfc0e48ae0c89b18f9f93e8de34d1bdbc2163dd5f4b664492fb70"},
    {1, "84d90a7136f5004eb627c6b7f1db3fe2e13a7af4d2a800f7e209dcbb1b970997"},
};

// A valid conversational plan of `version` for valid_snapshot() and valid_decision().
TurnPlan prose_plan(std::uint16_t version = 7) {
  TurnPlan plan;
  plan.schema_version = version;
  plan.turn_id = "turn-1";
  if (version > 1) plan.provider_availability = {{"b", true}, {"a", false}};
  plan.output_schema_id = "vask.conversational_prose.v1";
  plan.evidence_requirements = {E::content_model_receipt};
  if (version < 7) plan.semantic_postconditions = {P::required_capabilities_preserved};
  return plan;
}

// A valid version-7 native-effect plan requiring `ids` (ascending), bound by convention.
TurnPlan native_plan(const std::vector<std::string>& ids) {
  TurnPlan plan = prose_plan();
  plan.output_kind = TurnOutputKind::native_effect;
  plan.output_schema_id = "vask.native_effect.v1";
  plan.required_capability_ids = ids;
  for (const std::string& id : ids) {
    plan.execution_bindings.push_back(
        {id, ExecutionLocus::trusted_local_broker, id + ".native.v1", id + ".resolver.v1"});
  }
  plan.evidence_requirements = {E::content_model_receipt, E::native_receipt};
  return plan;
}

CapabilityAvailabilitySnapshot availability_for(const std::vector<std::string>& ids) {
  CapabilityAvailabilitySnapshot snapshot{1, 5000, 30000, std::string(64, 'c'), {}};
  for (const std::string& id : ids) {
    CapabilityAvailabilityRecord record;
    record.capability_id = id;
    snapshot.records[id] = record;
  }
  return snapshot;
}

TEST(TurnPlanTest, EachVersionDigestsItsOwnProjection) {
  EXPECT_EQ(turn_plan_text(prose_plan()), kVersion7Text);
  for (const Golden& golden : kGoldenDigests) {
    EXPECT_EQ(prose_plan(golden.version).digest().value(), golden.digest) << golden.version;
  }
  EXPECT_EQ(prose_plan().digest().value(), foundation::sha256_hex(kVersion7Text));
}

TEST(TurnPlanTest, DigestIgnoresWhatAVersionDoesNotProject) {
  TurnPlan v5 = prose_plan(5);
  v5.evidence_authority = TurnEvidenceAuthority::private_project;
  EXPECT_EQ(v5.digest().value(), prose_plan(5).digest().value());
  TurnPlan v6 = prose_plan(6);
  v6.evidence_authority = TurnEvidenceAuthority::private_project;
  EXPECT_NE(v6.digest().value(), prose_plan(6).digest().value());
  TurnPlan v1 = prose_plan(1);
  v1.network_policy = TurnNetworkPolicy::blocked_air_gap;
  EXPECT_EQ(v1.digest().value(), prose_plan(1).digest().value());
  v1.execution_bindings = {{"files.read", ExecutionLocus::trusted_local_broker, "e", "r"}};
  EXPECT_FALSE(v1.digest());
  EXPECT_EQ(prose_plan(8).digest().error().message, "the turn plan schema version is unsupported");
}

TEST(TurnPlanTest, ReadsDefaultsAndRefusesWhatItDoesNotKnow) {
  const foundation::Json written = foundation::read_json(kVersion7Text).value();
  EXPECT_EQ(read_turn_plan(written).value(), prose_plan());

  foundation::Json sparse = written;
  for (const char* key : {"evidenceAuthority", "contentModelTarget", "executionBindings",
                          "networkPolicy", "providerAvailability", "publicRetrievalMode",
                          "requestedFilename"}) {
    sparse.erase(key);
  }
  TurnPlan expected = prose_plan();
  expected.provider_availability.clear();
  EXPECT_EQ(read_turn_plan(sparse).value(), expected);

  const std::vector<std::function<void(foundation::Json&)>> breakers = {
      [](foundation::Json& j) { j.erase("semanticPostconditions"); },
      [](foundation::Json& j) { j["extra"] = 1; },
      [](foundation::Json& j) { j["networkPolicy"] = "offline"; },
      [](foundation::Json& j) { j["outputKind"] = "Workflow"; },
      [](foundation::Json& j) { j["requestedCandidateCount"] = 70000; },
      [](foundation::Json& j) {
        j["executionBindings"] = foundation::read_json(
            R"([{"capabilityId":"a","executionLocus":"trusted_local_broker","nativeExecutorId":"e"}])")
                                     .value();
      },
      [](foundation::Json& j) {
        j["executionBindings"] = foundation::read_json(
            R"([{"capabilityId":"a","executionLocus":"remote","nativeExecutorId":"e",)"
            R"("resourceResolverId":"r"}])")
                                     .value();
      },
  };
  for (const auto& breaker : breakers) {
    foundation::Json broken = written;
    breaker(broken);
    EXPECT_FALSE(read_turn_plan(broken));
  }
  EXPECT_FALSE(read_optional_turn_plan(nullptr).value().has_value());
}

TEST(TurnPlanTest, BindingAvailabilityAddsItToTheFormAndTheDigest) {
  const TurnPlan plan = native_plan({"files.read"});
  const auto bound = TurnPlan::bind_capability_availability(plan, availability_for({"files.read"}));
  ASSERT_TRUE(bound) << bound.error().message;
  const std::string text = turn_plan_text(*bound);
  EXPECT_NE(text.find(R"("providerAvailability":{"a":false,"b":true},"capabilityAvailability":{)"),
            std::string::npos);
  EXPECT_NE(bound->digest().value(), plan.digest().value());

  EXPECT_EQ(TurnPlan::bind_capability_availability(plan, availability_for({"files.list", "files.read"}))
                .error()
                .message,
            "the required capability availability snapshot does not match the turn plan");
  EXPECT_EQ(TurnPlan::bind_capability_availability(plan, {}).error().message,
            "the required capability availability snapshot is invalid");
  EXPECT_EQ(read_turn_plan(turn_plan_json(*bound)).value(), *bound);
}

struct PlanCase {
  const char* name;
  std::function<TurnPlan()> plan;
  const char* message;  // empty: valid
};

TEST(TurnPlanTest, ValidationAppliesEachVersionsRules) {
  const auto with = [](TurnPlan plan, const std::function<void(TurnPlan&)>& change) {
    change(plan);
    return plan;
  };
  const std::string registry = explicit_tags::explicit_tag_registry_digest();
  const auto tag_binding = [&](std::vector<explicit_tags::ExplicitTagId> tags) {
    return explicit_tags::ExplicitTagBindingV1{1, std::move(tags),
                                               explicit_tags::ExplicitTagSource::user_explicit,
                                               registry, std::nullopt};
  };
  const auto mod_binding = [] {
    return explicit_tags::ExplicitTagBindingV1{
        1, {}, explicit_tags::ExplicitTagSource::user_explicit, std::string(64, 'F'), "mod:tag"};
  };
  const auto retrieval = [&](std::uint16_t count) {
    return with(native_plan({"web.public.retrieve"}), [&](TurnPlan& p) {
      p.output_kind = TurnOutputKind::conversational_prose;
      p.output_schema_id = "vask.conversational_prose.v1";
      p.evidence_authority = TurnEvidenceAuthority::public_bounded;
      p.public_retrieval_mode = TurnPublicRetrievalMode::single_query;
      p.requested_candidate_count = count;
      p.evidence_requirements = {E::content_model_receipt, E::native_receipt, E::public_sources};
    });
  };
  const auto docx = [&] {
    return with(native_plan({"deliverables.export_executive_docx"}), [](TurnPlan& p) {
      p.output_kind = TurnOutputKind::office_deliverable;
      p.output_schema_id = "vask.executive_docx_markdown.v1";
      p.evidence_requirements = {E::content_model_receipt, E::native_receipt,
                                 E::verified_office_artifact};
    });
  };
  using ExplicitTagId = explicit_tags::ExplicitTagId;
  const std::vector<PlanCase> cases = {
      {"schema 0", [&] { return prose_plan(0); }, "the turn plan schema version is unsupported"},
      {"blank turn id", [&] { return with(prose_plan(), [](TurnPlan& p) { p.turn_id = " "; }); },
       "the turn plan identifier is invalid"},
      {"descending capabilities", [&] { return native_plan({"files.write", "files.read"}); },
       "the turn plan capability list is invalid"},
      {"repeated capability", [&] { return native_plan({"files.read", "files.read"}); },
       "the turn plan capability list is invalid"},
      {"version 6 with a tag binding",
       [&] { return with(prose_plan(6), [&](TurnPlan& p) { p.explicit_tag_binding = mod_binding(); }); },
       "the explicit tag binding does not exactly match the accepted capabilities"},
      {"mod tag with two capabilities",
       [&] {
         return with(native_plan({"files.list", "files.read"}),
                     [&](TurnPlan& p) { p.explicit_tag_binding = mod_binding(); });
       },
       "the explicit tag binding does not exactly match the accepted capabilities"},
      {"mod tag with one capability",
       [&] { return with(native_plan({"files.read"}), [&](TurnPlan& p) { p.explicit_tag_binding = mod_binding(); }); },
       ""},
      {"registry tag matching its capability",
       [&] {
         return with(native_plan({"files.read"}),
                     [&](TurnPlan& p) { p.explicit_tag_binding = tag_binding({ExplicitTagId::files}); });
       },
       ""},
      {"registry tags in descending order",
       [&] {
         return with(native_plan({"apple.mail.read", "files.read"}), [&](TurnPlan& p) {
           p.explicit_tag_binding = tag_binding({ExplicitTagId::files, ExplicitTagId::mail});
         });
       },
       "the explicit tag binding does not exactly match the accepted capabilities"},
      {"registry tag with a stale registry digest",
       [&] {
         return with(native_plan({"files.read"}), [&](TurnPlan& p) {
           p.explicit_tag_binding = tag_binding({ExplicitTagId::files});
           p.explicit_tag_binding->registry_digest = std::string(64, '0');
         });
       },
       "the explicit tag binding does not exactly match the accepted capabilities"},
      {"registry tag naming two of its capabilities",
       [&] {
         return with(native_plan({"files.list", "files.read"}), [&](TurnPlan& p) {
           p.explicit_tag_binding = tag_binding({ExplicitTagId::files, ExplicitTagId::files});
         });
       },
       "the explicit tag binding does not exactly match the accepted capabilities"},
      {"version 2 with free-form facts",
       [&] { return with(prose_plan(2), [](TurnPlan& p) { p.trusted_fact_refs = {"a", "b"}; }); }, ""},
      {"version 3 with an upper-case fact",
       [&] {
         return with(prose_plan(3),
                     [](TurnPlan& p) { p.trusted_fact_refs = {"fact_" + std::string(64, 'A')}; });
       },
       "the turn plan trusted fact references are invalid"},
      {"version 3 with a 68-byte fact",
       [&] {
         return with(prose_plan(3),
                     [](TurnPlan& p) { p.trusted_fact_refs = {"fact_" + std::string(63, 'a')}; });
       },
       "the turn plan trusted fact references are invalid"},
      {"evidence out of order",
       [&] {
         return with(native_plan({"files.read"}), [](TurnPlan& p) {
           p.evidence_requirements = {E::native_receipt, E::content_model_receipt};
         });
       },
       "the turn plan evidence requirements are invalid"},
      {"version 1 with a binding",
       [&] {
         return with(prose_plan(1), [](TurnPlan& p) {
           p.execution_bindings = {{"files.read", ExecutionLocus::trusted_local_broker, "e", "r"}};
         });
       },
       "legacy turn plan locus evidence is invalid"},
      {"version 1 with mismatched targets",
       [&] {
         return with(prose_plan(1), [](TurnPlan& p) {
           p.content_model_target = ContentModelTarget::configured_cloud;
         });
       },
       ""},
      {"executor id with a space",
       [&] {
         return with(native_plan({"files.read"}),
                     [](TurnPlan& p) { p.execution_bindings[0].native_executor_id = "has space"; });
       },
       "the turn plan execution bindings are invalid"},
      {"provider key with a space",
       [&] { return with(prose_plan(), [](TurnPlan& p) { p.provider_availability = {{"a b", true}}; }); },
       "the provider availability snapshot is invalid"},
      {"availability for another capability",
       [&] {
         return with(native_plan({"files.read"}),
                     [&](TurnPlan& p) { p.capability_availability = availability_for({"files.list"}); });
       },
       "the required capability availability snapshot does not match the turn plan"},
      {"deterministic constraint with an on-device target",
       [&] {
         return with(native_plan({"files.read"}), [](TurnPlan& p) {
           p.reasoning_provider_constraint = ReasoningProviderConstraint::deterministic_native;
         });
       },
       "the content-model target conflicts with the reasoning provider"},
      {"161-byte output schema",
       [&] { return with(prose_plan(), [](TurnPlan& p) { p.output_schema_id = std::string(161, 's'); }); },
       "the turn plan output schema is invalid"},
      {"bounded public selection of 20", [&] { return retrieval(20); }, ""},
      {"bounded public selection of 21", [&] { return retrieval(21); },
       "the typed public retrieval route is inconsistent"},
      {"research synthesis in version 7",
       [&] {
         return with(retrieval(20), [](TurnPlan& p) { p.output_kind = TurnOutputKind::research_synthesis; });
       },
       "the typed public retrieval route is inconsistent"},
      {"version 4 with a public route",
       [&] {
         return with(prose_plan(4), [](TurnPlan& p) {
           p.public_retrieval_mode = TurnPublicRetrievalMode::single_query;
         });
       },
       "legacy turn plans cannot carry v5 public route fields"},
      {"both Office exports",
       [&] {
         return with(native_plan({"deliverables.export_executive_docx",
                                  "deliverables.export_financial_xlsx"}),
                     [](TurnPlan& p) {
                       p.output_kind = TurnOutputKind::office_deliverable;
                       p.output_schema_id = "vask.financial_xlsx_content.v1";
                     });
       },
       "the turn plan Office compiler invariant is invalid"},
      {"Word export", docx, ""},
      {"Word export named .xlsx",
       [&] { return with(docx(), [](TurnPlan& p) { p.requested_filename = "plan.xlsx"; }); },
       "the requested Office filename does not match the accepted compiler"},
      {"Word export without artifact evidence",
       [&] {
         return with(docx(), [](TurnPlan& p) {
           p.evidence_requirements = {E::content_model_receipt, E::native_receipt};
         });
       },
       "Office output requires verified artifact evidence"},
      {"prose with a file name",
       [&] { return with(prose_plan(), [](TurnPlan& p) { p.requested_filename = "a.docx"; }); },
       "an Office capability or filename requires Office output"},
      {"workflow without capabilities",
       [&] {
         return with(prose_plan(), [](TurnPlan& p) {
           p.output_kind = TurnOutputKind::workflow;
           p.output_schema_id = "vask.workflow.v1";
         });
       },
       "native effects and workflows require at least one capability"},
      {"prose with the workflow contract",
       [&] { return with(prose_plan(), [](TurnPlan& p) { p.output_schema_id = "vask.workflow.v1"; }); },
       "the turn plan output schema is invalid"},
      {"version 7 with a legacy postcondition",
       [&] {
         return with(prose_plan(), [](TurnPlan& p) {
           p.semantic_postconditions = {P::required_capabilities_preserved};
         });
       },
       "the turn plan semantic postconditions are invalid"},
      {"version 6 without the capability postcondition",
       [&] { return with(prose_plan(6), [](TurnPlan& p) { p.semantic_postconditions.clear(); }); },
       "the required capability preservation postcondition is missing"},
      {"capabilities without native evidence",
       [&] {
         return with(native_plan({"files.read"}),
                     [](TurnPlan& p) { p.evidence_requirements = {E::content_model_receipt}; });
       },
       "accepted capabilities require native receipt evidence"},
      {"public without source evidence",
       [&] {
         return with(retrieval(5), [](TurnPlan& p) {
           p.evidence_requirements = {E::content_model_receipt, E::native_receipt};
         });
       },
       "public retrieval requires source evidence and grounding"},
  };
  for (const PlanCase& test : cases) {
    const foundation::Status result = test.plan().validate();
    if (std::string(test.message).empty()) {
      EXPECT_TRUE(result) << test.name << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result) << test.name;
      EXPECT_EQ(result.error().message, test.message) << test.name;
    }
  }
}

TEST(TurnPlanTest, ChecksAgainstDecisionSnapshotAndManifest) {
  const TurnSnapshot snapshot = valid_snapshot();
  const CapabilityManifest manifest = manifest_with({"files.read"});
  TurnDecision decision = valid_decision();
  EXPECT_TRUE(prose_plan().validate_against_snapshot_and_manifest(snapshot, decision, manifest));

  TurnDecision other_turn = decision;
  other_turn.turn_id = "turn-2";
  EXPECT_EQ(prose_plan().validate_against_decision(other_turn).error().message,
            "the turn plan is bound to a different turn");
  TurnDecision cloud = decision;
  cloud.reasoning_route = ReasoningRoute::cloud;
  EXPECT_EQ(prose_plan().validate_against_decision(cloud).error().message,
            "the turn plan reasoning provider conflicts with accepted routing");
  TurnDecision proposing = decision;
  proposing.mode = TurnMode::tool;
  proposing.proposed_capabilities = {{"files.read", "g1", {{0, 5}}}};
  EXPECT_EQ(prose_plan().validate_against_decision(proposing).error().message,
            "the turn plan removed a capability accepted by routing");

  TurnSnapshot no_local = snapshot;
  no_local.configured_local_model_ids.clear();
  no_local.provider_availability.clear();
  EXPECT_TRUE(prose_plan(2).validate_against_snapshot_and_manifest(no_local, decision, manifest));
  EXPECT_EQ(prose_plan().validate_against_snapshot_and_manifest(no_local, decision, manifest)
                .error()
                .message,
            "the turn plan policy snapshot conflicts with accepted routing");
  no_local.provider_availability = snapshot.provider_availability;
  EXPECT_EQ(prose_plan().validate_against_snapshot_and_manifest(no_local, decision, manifest)
                .error()
                .message,
            "the active on-device model is unavailable for the accepted plan");

  TurnPlan rebound = native_plan({"files.read"});
  rebound.execution_bindings[0].native_executor_id = "files.read.native.v2";
  EXPECT_EQ(rebound.validate_against_snapshot_and_manifest(snapshot, decision, manifest)
                .error()
                .message,
            "the execution binding conflicts with the capability manifest: files.read");
  EXPECT_EQ(native_plan({"files.gone"})
                .validate_against_snapshot_and_manifest(snapshot, decision, manifest)
                .error()
                .message,
            "the accepted capability is unavailable: files.gone");
}

}  // namespace
}  // namespace vask::routing
