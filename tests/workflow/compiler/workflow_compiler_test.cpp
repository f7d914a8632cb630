#include "workflow/compiler/workflow_compiler.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "routing/decision_validation.hpp"
#include "workflow/compiler/compiler_fixtures.hpp"

namespace vask::workflow::compiler {
namespace {

using contracts::WorkflowContentProposal;
using contracts::WorkflowStepProposal;
using foundation::Json;
using Kind = WorkflowCompileErrorKind;

// Texts and digests computed outside the code (sha256sum over hand-written texts).
constexpr const char* kDecisionDigest =
    "35606af55c9869421ab69eec548e5dfbc8bdac2465406c9b9497a3e44ed88d1a";
constexpr const char* kProposalCanonicalText =
    R"({"description":"Reads, mails, types and notes","name":"Morning notes","schemaVersion":1,"s)"
    R"(teps":[{"capabilityId":"notes.create","dependsOn":["read"],"goalId":"g1","pause":{"missing)"
    R"(Fields":["title"],"reason":"missing_information"},"stepId":"note"},{"arguments":{"text":"h)"
    R"(i"},"capabilityId":"computer.type","dependsOn":[],"goalId":"g1","stepId":"type"},{"argumen)"
    R"(ts":{"body":"notes","to":"bob"},"capabilityId":"apple.mail.send","dependsOn":["read"],"goa)"
    R"(lId":"g1","stepId":"mail"},{"arguments":{"path":"notes.txt"},"capabilityId":"files.read",")"
    R"(dependsOn":[],"goalId":"g1","stepId":"read"}],"turnId":"turn-1"})";
constexpr const char* kProposalDigest =
    "60b2ccad48516a85e93ab2a53d291c39f55d83478a01f0755ccd2faf76d15ab1";
constexpr const char* kWorkflowId = "workflow_0dd4b121299acf08fc144ecf8407a26c";
constexpr const char* kGraphText =
    R"({"schemaVersion":1,"workflowId":"workflow_0dd4b121299acf08fc144ecf8407a26c","workflowVersi)"
    R"(on":1,"originTurnId":"turn-1","decisionDigest":"35606af55c9869421ab69eec548e5dfbc8bdac2465)"
    R"(406c9b9497a3e44ed88d1a","capabilityManifestVersion":"v1","name":"Morning notes","descripti)"
    R"(on":"Reads, mails, types and notes","steps":[{"kind":"effect","stepId":"read","goalId":"g1)"
    R"(","capabilityId":"files.read","dependsOn":[],"effect":{"schemaVersion":1,"operation":"read)"
    R"(_file","capabilityId":"files.read","canonicalResources":[],"destinations":[],"recipients":)"
    R"([],"dataClasses":[],"objectCount":1,"blastRadius":1,"reversibility":"no_mutation","externa)"
    R"(lity":"local_only","privilegeLevel":"standard","executableCode":false,"originTurnId":"turn)"
    R"(-1","proposedActionId":"workflow_0dd4b121299acf08fc144ecf8407a26c:read","resolvedArgumentD)"
    R"(igest":"dc6103a9a7968435768d081eac7a1358337d3abcc54e57149e9a46c5633471a0","idempotencyKey")"
    R"(:"workflow_0dd4b121299acf08fc144ecf8407a26c:read:1"},"arguments":{"schemaVersion":1,"capab)"
    R"(ilityId":"files.read","operation":"read_file","value":{"path":"notes.txt"}}},{"kind":"paus)"
    R"(e","stepId":"type","goalId":"g1","capabilityId":"computer.type","dependsOn":[],"reason":"e)"
    R"(xternal_configuration","missingFields":["observationId","pageGeneration","reference"],"arg)"
    R"(umentTemplate":{"text":"hi"}},{"kind":"deferred","stepId":"mail","goalId":"g1","capability)"
    R"(Id":"apple.mail.send","dependsOn":["read"],"modelArguments":{"to":"bob","body":"notes"}},{)"
    R"("kind":"pause","stepId":"note","goalId":"g1","capabilityId":"notes.create","dependsOn":["r)"
    R"(ead"],"reason":"missing_information","missingFields":["title"]}]})";
constexpr const char* kGraphDigest =
    "abcb1a2abd2d44e2b3475580755e04dc1d1fdbeef5709602cb834a467398c58c";

WorkflowStepProposal step(std::string id, std::string capability, std::vector<std::string> depends_on,
                          std::optional<Json> arguments,
                          std::optional<contracts::WorkflowPauseProposal> pause = std::nullopt) {
  return {std::move(id), "g1", std::move(capability), std::move(depends_on), std::move(arguments),
          std::move(pause)};
}

// The four steps out of execution order: a pause, a computer mutation, a deferred and an effect.
WorkflowContentProposal four_step_proposal() {
  WorkflowContentProposal proposal;
  proposal.turn_id = "turn-1";
  proposal.name = "Morning notes";
  proposal.description = "Reads, mails, types and notes";
  proposal.steps = {
      step("note", "notes.create", {"read"}, std::nullopt,
           contracts::WorkflowPauseProposal{contracts::WorkflowPauseReason::missing_information,
                                            {"title"}}),
      step("type", "computer.type", {}, Json::parse(R"({"text":"hi"})")),
      step("mail", "apple.mail.send", {"read"}, Json::parse(R"({"to":"bob","body":"notes"})")),
      step("read", "files.read", {}, Json::parse(R"({"path":"notes.txt"})")),
  };
  return proposal;
}

// Stands for an open store: the compiler only tests for one, and the fixture resolver never
// reads it.
const data::store::DataStore* stand_in_store() {
  static const char placeholder = 0;
  return reinterpret_cast<const data::store::DataStore*>(&placeholder);
}

struct Compilation {
  routing::TurnSnapshot snapshot = testing::workflow_snapshot();
  routing::TurnExecutionContext context = testing::workflow_context();
  routing::CapabilityManifest manifest = testing::workflow_manifest();
  resolver::NativeResolutionContext native{stand_in_store()};
  testing::FixtureStepResolver resolver;

  CompileResult<contracts::CompiledWorkflowGraph> run(WorkflowContentProposal proposal) {
    return compile_workflow_inner(snapshot, context, manifest, std::move(proposal), native,
                                  resolver);
  }
};

TEST(WorkflowCompilerTest, CompilesTheGoldenProposalToFixedBytes) {
  const WorkflowContentProposal proposal = four_step_proposal();
  EXPECT_EQ(foundation::canonical_json_string(foundation::write_json_value(proposal)),
            kProposalCanonicalText);
  EXPECT_EQ(foundation::digest_json(foundation::write_json_value(proposal)), kProposalDigest);
  EXPECT_EQ(routing::turn_decision_digest(testing::workflow_context().decision).value(),
            kDecisionDigest);

  Compilation compilation;
  const auto graph = compilation.run(proposal);
  ASSERT_TRUE(graph) << graph.error().message();
  EXPECT_EQ(graph->workflow_id, kWorkflowId);
  EXPECT_EQ(contracts::compiled_workflow_graph_text(*graph), kGraphText);
  EXPECT_EQ(contracts::compiled_workflow_graph_digest(*graph), kGraphDigest);
  // Only the effect step reaches the effect resolver; the mail step is tried as deferred.
  EXPECT_EQ(compilation.resolver.resolved_steps, (std::vector<std::string>{"read", "mail"}));

  const auto again = Compilation().run(proposal);
  ASSERT_TRUE(again);
  EXPECT_EQ(contracts::compiled_workflow_graph_text(*again), kGraphText);
  const auto read_back = contracts::read_compiled_workflow_graph(kGraphText);
  ASSERT_TRUE(read_back) << read_back.error().message;
  EXPECT_EQ(contracts::compiled_workflow_graph_text(*read_back), kGraphText);
}

TEST(WorkflowCompilerTest, ArgumentMemberOrderKeepsTheIdentifierAndStepOrderChangesIt) {
  WorkflowContentProposal reordered_members = four_step_proposal();
  reordered_members.steps[2].arguments = Json::parse(R"({"body":"notes","to":"bob"})");
  const auto same = Compilation().run(reordered_members);
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->workflow_id, kWorkflowId);

  WorkflowContentProposal reordered_steps = four_step_proposal();
  std::swap(reordered_steps.steps[0], reordered_steps.steps[1]);
  const auto other = Compilation().run(reordered_steps);
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_NE(other->workflow_id, kWorkflowId);
}

TEST(WorkflowCompilerTest, DeferredStepsPauseForNativeConfigurationWithoutAStoreOrWhenAsked) {
  for (const bool with_store : {false, true}) {
    Compilation compilation;
    if (!with_store) compilation.native.store = nullptr;
    compilation.resolver.deferred_failure = resolver::WorkflowResolutionError{
        resolver::WorkflowResolutionErrorKind::NativeConfigurationRequired, {}};
    const auto graph = compilation.run(four_step_proposal());
    ASSERT_TRUE(graph) << graph.error().message();
    const auto& mail = std::get<contracts::CompiledPauseStep>(graph->steps[2]);
    EXPECT_EQ(mail.missing_fields, (std::vector<std::string>{"nativeConfiguration"}));
    EXPECT_EQ(mail.argument_template, Json::parse(R"({"to":"bob","body":"notes"})"));
  }
  Compilation failing;
  failing.resolver.deferred_failure = resolver::WorkflowResolutionError{
      resolver::WorkflowResolutionErrorKind::ResolutionFailed, "mail account is gone"};
  const auto refused = failing.run(four_step_proposal());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::StepResolution);
  EXPECT_EQ(refused.error().message(), "workflow effect resolution failed: mail account is gone");
}

TEST(WorkflowCompilerTest, WithoutTheEngineEffectStepsAreUnsupported) {
  Compilation compilation;
  resolver::UnavailableStepResolver unavailable;
  const auto refused =
      compile_workflow_inner(compilation.snapshot, compilation.context, compilation.manifest,
                             four_step_proposal(), compilation.native, unavailable);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "workflow capability has no A7 resolver: files.read");
}

struct Refusal {
  const char* name;
  std::function<void(Compilation&, WorkflowContentProposal&)> change;
  Kind kind;
  const char* message;
};

TEST(WorkflowCompilerTest, RefusesEachBrokenProposalWithOneError) {
  const Refusal refusals[] = {
      {"two-step cycle",
       [](Compilation&, WorkflowContentProposal& p) {
         p.steps[0].depends_on = {"type"};
         p.steps[1].depends_on = {"note"};
       },
       Kind::GraphCycle, "workflow graph contains a cycle"},
      {"capability absent from the manifest",
       [](Compilation& c, WorkflowContentProposal&) {
         c.manifest = routing::testing::manifest_with({"files.read"});
       },
       Kind::CapabilityAbsent, "workflow capability is absent from the manifest: computer.type"},
      {"accepted capability with the wrong goal",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[1].goal_id = "g2"; },
       Kind::UnacceptedCapability, "workflow capability was not accepted: computer.type"},
      {"capability not accepted",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[1].capability_id = "files.write"; },
       Kind::UnacceptedCapability, "workflow capability was not accepted: files.write"},
      {"incomplete capability set",
       [](Compilation&, WorkflowContentProposal& p) { p.steps.erase(p.steps.begin() + 1); },
       Kind::CapabilitySetIncomplete,
       "workflow does not represent the complete accepted capability set"},
      {"no steps", [](Compilation&, WorkflowContentProposal& p) { p.steps.clear(); },
       Kind::StepCountInvalid, "workflow step count is invalid"},
      {"65 steps",
       [](Compilation&, WorkflowContentProposal& p) {
         while (p.steps.size() < 65) {
           WorkflowStepProposal extra = p.steps[3];
           extra.step_id = "read" + std::to_string(p.steps.size());
           p.steps.push_back(std::move(extra));
         }
       },
       Kind::StepCountInvalid, "workflow step count is invalid"},
      {"17 dependencies",
       [](Compilation&, WorkflowContentProposal& p) {
         p.steps[0].depends_on = std::vector<std::string>(17, "read");
       },
       Kind::TooManyDependencies, "workflow step has too many dependencies: note"},
      {"repeated step id",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[2].step_id = "type"; },
       Kind::StepDuplicated, "workflow step is duplicated: type"},
      {"dependency listed twice",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[0].depends_on = {"read", "read"}; },
       Kind::DependencyInvalid, "workflow step has an invalid dependency: note"},
      {"both arguments and pause",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[0].arguments = Json::object(); },
       Kind::StepShapeInvalid,
       "workflow step must contain exactly one of arguments or pause: note"},
      {"identifier with a space",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[0].step_id = "my note"; },
       Kind::IdentifierInvalid, "workflow identifier is invalid: my note"},
      {"tab in the name",
       [](Compilation&, WorkflowContentProposal& p) { p.name = "Morning\tnotes"; },
       Kind::DisplayTextInvalid, "workflow name or description is invalid"},
      {"schema version 2",
       [](Compilation&, WorkflowContentProposal& p) { p.schema_version = 2; },
       Kind::ProposalSchemaUnsupported, "workflow proposal schema is unsupported"},
      {"invalid decision before the schema version",
       [](Compilation& c, WorkflowContentProposal& p) {
         p.schema_version = 2;
         c.context.decision.turn_id = "turn-2";
       },
       Kind::DecisionInvalid,
       "accepted turn decision is invalid: decision turn does not match its trusted snapshot"},
      {"conversation mode",
       [](Compilation& c, WorkflowContentProposal&) {
         c.context.decision.mode = routing::TurnMode::conversation;
         c.context.decision.proposed_capabilities.clear();
       },
       Kind::ModeNotExecutable, "turn mode cannot produce an executable workflow"},
      {"pause naming a field the schema does not require",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[0].pause->missing_fields = {"body"}; },
       Kind::PauseUnbound,
       "workflow pause is not bound to genuine missing information or external configuration"},
      {"arguments against the schema",
       [](Compilation&, WorkflowContentProposal& p) { p.steps[3].arguments = Json::object(); },
       Kind::ArgumentSchema, "workflow argument is missing required field $.path"},
      {"graph over the store reader's bound",
       [](Compilation& c, WorkflowContentProposal& p) {
         c.context = testing::workflow_context({"apple.mail.send"});
         c.native.store = nullptr;
         const Json large = {{"body", std::string(1'000'000, 'x')}};
         p.steps.clear();
         for (int i = 0; i < 17; ++i) {
           p.steps.push_back(step("mail" + std::to_string(i), "apple.mail.send", {}, large));
         }
       },
       Kind::GraphTooLarge, "workflow graph exceeds the bounded contract"},
  };
  for (const Refusal& refusal : refusals) {
    Compilation compilation;
    WorkflowContentProposal proposal = four_step_proposal();
    refusal.change(compilation, proposal);
    const auto graph = compilation.run(std::move(proposal));
    ASSERT_FALSE(graph) << refusal.name;
    EXPECT_EQ(graph.error().kind, refusal.kind) << refusal.name;
    EXPECT_EQ(graph.error().message(), refusal.message) << refusal.name;
  }
}

}  // namespace
}  // namespace vask::workflow::compiler
