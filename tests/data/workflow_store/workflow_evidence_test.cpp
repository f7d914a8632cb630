#include "data/workflow_store/workflow_evidence.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

struct WorkflowEvidenceTest : WorkflowStoreTest {
  // A run of `graph` whose every step is verified with receipt_for its effect.
  std::string completed_run(const contracts::CompiledWorkflowGraph& graph) {
    EXPECT_TRUE(save_compiled_workflow(*store, graph));
    auto run = create_workflow_instance(*store, graph, "turn:turn_1");
    EXPECT_TRUE(run);
    for (std::size_t i = 0; i < graph.steps.size(); ++i) {
      verify_effect_step(*store, graph, run->instance_id, i);
    }
    return run->instance_id;
  }
};

TEST_F(WorkflowEvidenceTest, ThreeVerifiedStepsCountThreeAndDigestTheirReceiptDigests) {
  const auto graph = effect_graph(3);
  const std::string instance_id = completed_run(graph);
  auto evidence = validated_workflow_evidence(*store, instance_id);
  ASSERT_TRUE(evidence) << evidence.error().text();
  EXPECT_EQ(evidence->receipt_count, 3u);
  std::string material;
  for (const char* step : {"a", "b", "c"}) {
    material += scalar("SELECT receipt_digest FROM workflow_step_runs WHERE step_id='" +
                       std::string(step) + "'");
    material.push_back('\0');
  }
  EXPECT_EQ(evidence->evidence_digest, foundation::sha256_hex(material));
}

TEST_F(WorkflowEvidenceTest, AReceiptThatIsNotBoundOrNotIntactFailsTheRun) {
  const auto graph = effect_graph(1);
  const std::string instance_id = completed_run(graph);
  struct Case {
    const char* edit;
    const char* code;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"UPDATE workflow_step_runs SET receipt_json=replace(receipt_json,'receipt-1','receipt-2')",
       "activity_evidence_invalid", "completed workflow step receipt did not verify"},
      {"UPDATE workflow_step_runs SET receipt_json=replace(receipt_json,'\"success\"',"
       "'\"partial\"'),receipt_digest=NULL",
       "activity_evidence_missing", "completed workflow step has no receipt digest"},
      {"DELETE FROM workflow_step_runs", "activity_evidence_missing",
       "completed workflow has no persisted steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    execute(c.edit);
    auto evidence = validated_workflow_evidence(*store, instance_id);
    ASSERT_FALSE(evidence);
    EXPECT_EQ(evidence.error().code, c.code);
    EXPECT_EQ(evidence.error().diagnostic, c.diagnostic);
  }
}

TEST_F(WorkflowEvidenceTest, APartialOrForeignReceiptIsANonSuccessReceipt) {
  const auto graph = effect_graph(2);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  auto run = create_workflow_instance(*store, graph, "turn:turn_1");
  ASSERT_TRUE(run);
  auto partial = receipt_for(effect_digest_of(graph, 0));
  partial.status = execution::receipts::NativeReceiptStatus::partial;
  verify_effect_step(*store, graph, run->instance_id, 0, partial);
  auto evidence = validated_workflow_evidence(*store, run->instance_id);
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error().diagnostic, "verified workflow step has a non-success receipt");
}

// A receipt carries the effect's semantic binding digest under its expectation digest; one that
// names that expectation but whose semantic evidence is absent does not prove the step.
TEST_F(WorkflowEvidenceTest, AReceiptBoundUnderAnExpectationNeedsItsSemanticEvidence) {
  const auto graph = effect_graph(1);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  auto run = create_workflow_instance(*store, graph, "turn:turn_1");
  ASSERT_TRUE(run);
  const auto& effect = std::get<contracts::CompiledEffectStep>(graph.steps[0]).effect;
  auto receipt = receipt_for(effect.semantic_binding_digest(hex64('e')).value());
  receipt.schema_version = 3;
  receipt.expectation_digest = hex64('e');
  verify_effect_step(*store, graph, run->instance_id, 0, receipt);
  auto evidence = validated_workflow_evidence(*store, run->instance_id);
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error().code, "activity_postcondition_evidence_invalid");
  EXPECT_EQ(evidence.error().diagnostic, "receipt postcondition evidence is missing");
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
