#include "turns/pipeline/tool_stage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json_reader.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_stage_test::ToolStageFixture;

struct ToolStageTest : ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    use_file_tools();
    request.operation_id = "operation-1";
    request.turn_id = "turn-1";
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.session_id = created->value.id;
  }

  std::expected<ToolStageOutcome, ChatTurnError> run(
      std::vector<std::string> capability_ids, std::string prompt,
      foundation::CancellationToken cancellation = {}) {
    request.prompt = prompt;
    context.original_user_request = std::move(prompt);
    context.capability_ids = std::move(capability_ids);
    steering = std::make_shared<SteeringChannel>();
    ActiveTurnControl control(std::move(cancellation), steering);
    ToolStageTurn turn{.runtime = *runtime,
                             .store = runtime->store(),
                             .request = request,
                             .context = turn_context,
                             .manifest = *manifest,
                             .snapshot = snapshot,
                             .plan = plan,
                             .execution = context,
                             .control = control,
                             .collections = collections};
    turn.loop_seed = loop_seed;
    return run_tool_stage(turn, {attempts, families, environment});
  }

  std::string document(std::string_view name) const {
    return (home.home() / "Documents" / name).string();
  }

  // The model's envelope proposing `calls`, capability id then arguments, in order.
  static std::string envelope(
      std::initializer_list<std::pair<std::string_view, foundation::Json>> calls) {
    foundation::Json proposals = foundation::Json::array();
    for (const auto& [capability, arguments] : calls) {
      proposals.push_back({{"capabilityId", capability}, {"arguments", arguments}});
    }
    return foundation::Json{
        {"schemaVersion", 1}, {"turnId", "turn-1"}, {"proposals", std::move(proposals)}}
        .dump();
  }
  void propose(std::string_view capability, const foundation::Json& arguments) {
    attempts.answer(envelope({{capability, arguments}}));
  }
  void final_answer(std::string_view text) {
    attempts.answer(
        foundation::Json{{"finalResponse", text}, {"evidenceDisposition", "complete"}}.dump());
  }

  testing::ScriptedCompleter attempts;
  SubmitChatTurnRequest request;
  std::shared_ptr<SteeringChannel> steering;  // the running turn's; a new one each run
  TurnContext turn_context;
  routing::TurnPlan plan;
  AutonomousLoopSeed loop_seed;
  runtime::TurnCollections collections;
};

TEST_F(ToolStageTest, AProposedReadRunsOnceAndTheLoopAnswers) {
  propose("files.read", {{"exactPath", document("notes.txt")}});
  attempts.answer(foundation::Json{{"finalResponse", "Your notes say: first notes."},
                                   {"evidenceDisposition", "complete"},
                                   {"followUpSuggestions", {"Shorten the notes"}}}
                      .dump());
  auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"));
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  ASSERT_EQ(attempts.requests.size(), 2u);
  const ToolProposalAttempt& attempt = attempts.requests[0];
  EXPECT_EQ(attempt.target, routing::ContentModelTarget::active_on_device);
  EXPECT_EQ(attempt.label, "turn-1_step_1");
  auto contract = foundation::read_json(attempt.contract);
  ASSERT_TRUE(contract);
  EXPECT_EQ((*contract)["contract"], tool_proposals::kModelToolContract);
  EXPECT_EQ(attempts.requests[1].label, "turn-1_step_2");

  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->native_receipts[0].capability_id, "files.read");
  EXPECT_EQ(outcome->native_receipts[0].status,
            execution::receipts::NativeReceiptStatus::success);
  ASSERT_EQ(outcome->tool_results.size(), 1u);
  EXPECT_NE(outcome->tool_results[0].dump().find("first notes"), std::string::npos);
  EXPECT_EQ(outcome->final_answer, "Your notes say: first notes.");
  EXPECT_EQ(outcome->follow_up_suggestions, std::vector<std::string>{"Shorten the notes"});
  ASSERT_TRUE(outcome->loop_receipt);
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["modelSteps"], 2);
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["toolTicks"], 1);
  EXPECT_FALSE(outcome->navigation_target);
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, TwoProposedStepsRunInOrderBeforeTheFinalAnswer) {
  propose("files.read", {{"exactPath", document("notes.txt")}});
  propose("files.write", {{"exactPath", document("summary.md")}, {"content", "first notes"}});
  final_answer("I read your notes and wrote the summary.");
  auto outcome = run({"files.read", "files.write"},
                     "Read " + document("notes.txt") + " and write a summary to " +
                         document("summary.md"));
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  ASSERT_EQ(attempts.requests.size(), 3u);
  // The second step's request carries the first step's result.
  EXPECT_NE(attempts.requests[1].contract.find("first notes"), std::string::npos);
  ASSERT_EQ(outcome->native_receipts.size(), 2u);
  EXPECT_EQ(outcome->native_receipts[0].capability_id, "files.read");
  EXPECT_EQ(outcome->native_receipts[1].capability_id, "files.write");
  EXPECT_EQ(outcome->tool_results.size(), 2u);
  EXPECT_EQ(home.read(document("summary.md")), "first notes");
  EXPECT_EQ(outcome->final_answer, "I read your notes and wrote the summary.");
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["modelSteps"], 3);
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["toolTicks"], 2);
  EXPECT_EQ(collections.completed_effects().effects.size(), 2u);
}

// The loop's model is told who the user is and what was said before the turn; the turn's own
// prompt is not repeated as earlier conversation.
TEST_F(ToolStageTest, TheFirstProposalSeesTheUserAndTheEarlierConversation) {
  const std::string earlier = "My notes are in " + document("notes.txt");
  const std::string prompt = "Read " + document("notes.txt") + " again";
  const std::pair<data::MessageRole, std::string> messages[] = {
      {data::MessageRole::user, earlier},
      {data::MessageRole::assistant, "Noted."},
      {data::MessageRole::user, prompt},
  };
  int number = 0;
  for (const auto& [role, content] : messages) {
    data::AppendChatMessageRequest append;
    append.operation_id = "operation-message-" + std::to_string(++number);
    append.session_id = request.session_id;
    append.turn_id = number == 3 ? std::optional<std::string>("turn-1") : std::nullopt;
    append.role = role;
    append.content = content;
    ASSERT_TRUE(data::store::append_chat_message(runtime->store(), append));
  }
  turn_context.profile.display_name = "Sam";
  propose("files.read", {{"exactPath", document("notes.txt")}});
  final_answer("Your notes say: first notes.");
  auto outcome = run({"files.read"}, prompt);
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  ASSERT_FALSE(attempts.requests.empty());
  auto contract = foundation::read_json(attempts.requests[0].contract);
  ASSERT_TRUE(contract) << attempts.requests[0].contract;
  ASSERT_TRUE(contract->contains("personalContext")) << attempts.requests[0].contract;
  EXPECT_EQ((*contract)["personalContext"]["user"]["name"], "Sam");
  ASSERT_TRUE(contract->contains("recentConversation")) << *contract;
  const foundation::Json expected = foundation::Json::array(
      {{{"role", "user"}, {"content", earlier}}, {{"role", "assistant"}, {"content", "Noted."}}});
  EXPECT_EQ((*contract)["recentConversation"], expected);
}

// A correction sent while the first of three proposed calls runs stops the batch after that call
// and reaches the next proposal as the user's message.
TEST_F(ToolStageTest, ASteeringTextDuringABatchStopsItAfterTheRunningCall) {
  const std::string folder = (home.home() / "Documents").string();
  attempts.answer(envelope({{"files.list", {{"exactPath", folder}}},
                            {"files.read", {{"exactPath", document("notes.txt")}}},
                            {"files.write",
                             {{"exactPath", document("one.md")}, {"content", "1"}}}}));
  final_answer("I only listed the folder.");
  on_window_event = [this](std::string_view event, const foundation::Json& payload) {
    if (event == "turn:step_started" && payload["stepIndex"] == 0) {
      steering->send("  only list the folder, write nothing  ");
    }
  };
  auto outcome = run({"files.list", "files.read", "files.write"},
                     "List " + folder + ", read " + document("notes.txt") + ", then write " +
                         document("one.md"));
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->native_receipts[0].capability_id, "files.list");
  EXPECT_FALSE(std::filesystem::exists(document("one.md")));
  std::vector<std::string> started;
  for (const auto& event : window_events) {
    if (event.name == "turn:step_started") started.push_back(event.payload["toolName"]);
  }
  EXPECT_EQ(started, std::vector<std::string>{"files.list"});
  ASSERT_EQ(attempts.requests.size(), 2u);
  const std::string correction =
      std::string(kMidFlightCorrectionPrefix) + R"("only list the folder, write nothing"])";
  EXPECT_EQ(attempts.requests[0].contract.find("write nothing"), std::string::npos);
  EXPECT_NE(attempts.requests[1].contract.find(foundation::Json(correction).dump()),
            std::string::npos)
      << attempts.requests[1].contract;
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["toolTicks"], 1);
  EXPECT_EQ(outcome->final_answer, "I only listed the folder.");
}

TEST_F(ToolStageTest, ACancellationDuringABatchEndsTheTurnWithoutAnotherCall) {
  const std::string folder = (home.home() / "Documents").string();
  attempts.answer(envelope({{"files.list", {{"exactPath", folder}}},
                            {"files.write",
                             {{"exactPath", document("one.md")}, {"content", "1"}}}}));
  foundation::CancellationToken cancellation;
  on_window_event = [&cancellation](std::string_view event, const foundation::Json&) {
    if (event == "turn:step_completed") cancellation.cancel();
  };
  auto outcome = run({"files.list", "files.write"},
                     "List " + folder + ", then write " + document("one.md"), cancellation);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_cancelled");
  EXPECT_EQ(outcome.error().stage, "tool_loop");
  EXPECT_EQ(attempts.requests.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(document("one.md")));
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

// The selection's structural reductions seed the loop's delivery receipt: the call of the seed
// capability reports it to the next proposal, and it stays the turn's when nothing replaces it.
TEST_F(ToolStageTest, TheSelectionsReductionsSeedTheLoopsDeliveryReceipt) {
  loop_seed.deliverable_reductions = {
      {"$.title", DeliverableFieldClassV1::structural, DeliverableReductionReasonV1::absent, {}}};
  propose("files.read", {{"exactPath", document("notes.txt")}});
  final_answer("Your notes say: first notes.");
  auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"));
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  const foundation::Json& delivery = (*outcome->loop_receipt)["deliveryContract"];
  EXPECT_EQ(delivery["capabilityId"], "files.read");
  EXPECT_EQ(delivery["deliveryTier"], "reduced");
  EXPECT_EQ(delivery["reductions"][0]["schemaPath"], "$.title");
  ASSERT_EQ(attempts.requests.size(), 2u);
  EXPECT_EQ(attempts.requests[0].contract.find("deliveryReceipt"), std::string::npos);
  const std::string seen = attempts.requests[1].contract;
  const auto at = seen.find("deliveryReceipt");
  ASSERT_NE(at, std::string::npos) << seen;
  EXPECT_NE(seen.find("$.title", at), std::string::npos);
}

// The plan's Office file name and the selection's requested structure reach the loop's export
// proposal: one that does not fit the export's format is refused before anything runs, and the
// refusal explained; a fitting one is bound and the proposal goes on to its resolution, which
// fails here (no Office exporter is registered).
TEST_F(ToolStageTest, TheRequestedOfficeNameAndStructureReachTheLoopsExportProposal) {
  const std::string xlsx = "deliverables.export_financial_xlsx";
  ASSERT_TRUE(manifest->register_capability(routing::testing::descriptor(xlsx)));
  const auto budget = foundation::read_json(
      R"({"sheetName":"Budget","headers":["Item",{"label":"Cost","format":"number"}],)"
      R"("rows":[["Rent",1200],["Food",300]],"rowIds":["rent","food"],"formulas":[],)"
      R"("note":null,"openAfterCreate":false,"additionalSheets":[]})");
  ASSERT_TRUE(budget);
  execution::compilers::RequestedOfficeStructureV1 titled;
  titled.title = execution::compilers::VerbatimRequestConstraintV1{"Budget"};
  struct Case {
    std::optional<std::string> filename;
    std::optional<execution::compilers::RequestedOfficeStructureV1> structure;
    const char* terminal_code;
  };
  const Case cases[] = {
      {"Budget.docx", std::nullopt, "turn_model_plan_structure_mismatch"},
      {std::nullopt, titled, "turn_model_plan_structure_mismatch"},
      {"Budget.xlsx", std::nullopt, "turn_tool_resolution_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename.value_or("a titled structure"));
    plan.requested_filename = c.filename;
    loop_seed.requested_structure = c.structure;
    attempts.requests.clear();
    attempts.answer(envelope({{xlsx, *budget}}));
    attempts.answer(
        R"({"finalResponse":"I could not make the workbook.","evidenceDisposition":"limited"})");
    auto outcome = run({xlsx}, "Make a budget workbook named Budget.xlsx");
    ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
    EXPECT_EQ((*outcome->loop_receipt)["deliveryContract"]["terminalCode"], c.terminal_code);
    EXPECT_EQ(attempts.requests.size(), 2u);
    EXPECT_TRUE(outcome->native_receipts.empty());
  }
}

TEST_F(ToolStageTest, ARepeatedTurnReplaysItsProposedWriteWithoutWritingAgain) {
  propose("files.write", {{"exactPath", document("plan.md")}, {"content", "draft"}});
  final_answer("Written.");
  const std::string prompt = "Write a draft to " + document("plan.md");
  auto first = run({"files.write"}, prompt);
  ASSERT_TRUE(first) << first.error().code << ": " << first.error().diagnostic;
  EXPECT_EQ(home.read(document("plan.md")), "draft");

  std::filesystem::remove(document("plan.md"));
  propose("files.write", {{"exactPath", document("plan.md")}, {"content", "draft"}});
  final_answer("Written.");
  auto again = run({"files.write"}, prompt);
  ASSERT_TRUE(again) << again.error().code << ": " << again.error().diagnostic;
  EXPECT_EQ(again->native_receipts, first->native_receipts);
  EXPECT_FALSE(std::filesystem::exists(document("plan.md")));
}

// A refused proposal runs nothing; the loop asks the model to re-author a malformed one once,
// then has the failure explained, and the explanation answers the turn.
TEST_F(ToolStageTest, ARefusedProposalRunsNothingAndIsExplained) {
  struct Case {
    const char* name;
    std::string reply;
    bool reauthored;
  };
  const foundation::Json write_envelope = {
      {"schemaVersion", 1},
      {"turnId", "turn-1"},
      {"proposals",
       foundation::Json::array({{{"capabilityId", "files.write"},
                                 {"arguments",
                                  {{"exactPath", document("x.md")}, {"content", "x"}}}}})}};
  const foundation::Json unnamed_path = {
      {"schemaVersion", 1},
      {"turnId", "turn-1"},
      {"proposals",
       foundation::Json::array({{{"capabilityId", "files.read"},
                                 {"arguments", {{"exactPath", document("other.txt")}}}}})}};
  const Case cases[] = {
      {"not json", "I would rather not.", true},
      {"another turn", R"({"schemaVersion":1,"turnId":"turn-9","proposals":[]})", true},
      {"not accepted", write_envelope.dump(), false},
      {"path the user never named", unnamed_path.dump(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    attempts.requests.clear();
    attempts.answer(c.reply);
    if (c.reauthored) attempts.answer(c.reply);
    attempts.answer(
        R"({"finalResponse":"I could not read that.","evidenceDisposition":"limited"})");
    auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"));
    ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
    EXPECT_EQ(outcome->final_answer, "I could not read that.");
    EXPECT_TRUE(outcome->native_receipts.empty());
    EXPECT_EQ((*outcome->loop_receipt)["deliveryContract"]["deliveryTier"], "explained_stop");
    ASSERT_EQ(attempts.requests.size(), c.reauthored ? 3u : 2u);
    EXPECT_EQ(attempts.requests.back().label, "turn-1_failure_explanation");
  }
  EXPECT_FALSE(std::filesystem::exists(document("x.md")));
}

TEST_F(ToolStageTest, CapabilitiesWithoutArgumentsRunWithoutAModelCall) {
  auto outcome = run({"app.chat.open"}, "Open the chat page");
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
  EXPECT_TRUE(attempts.requests.empty());
  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->navigation_target, "chat");
  EXPECT_TRUE(outcome->tool_results.empty());
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, ATurnCancelledDuringNativeWorkKeepsItsRecordedEffects) {
  foundation::CancellationToken cancellation;
  cancellation.cancel();
  auto outcome = run({"app.chat.open", "files.read"}, "Open the chat page", cancellation);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_cancelled");
  EXPECT_EQ(outcome.error().stage, "execution");
  EXPECT_TRUE(attempts.requests.empty());
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, ARouteWithoutAContentModelNeverAsksOne) {
  plan.content_model_target = routing::ContentModelTarget::deterministic_native;
  struct Case {
    std::vector<std::string> ids;
    const char* code;
    const char* stage;
  };
  const Case cases[] = {
      {{"files.read"}, "turn_tool_arguments_require_content_model", "tool_proposal"},
      {{}, "turn_deterministic_action_missing", "execution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto outcome = run(c.ids, "Summarise " + document("notes.txt"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().stage, c.stage);
  }
  // Receipts alone complete the turn: it is marked so, and the chat is not read for an answer.
  auto completed = run({"app.chat.open"}, "Open the chat page");
  ASSERT_TRUE(completed) << completed.error().code;
  EXPECT_TRUE(completed->completes_without_model);
  EXPECT_EQ(completed->native_receipts.size(), 1u);
  EXPECT_TRUE(completed->history.empty());
  EXPECT_TRUE(attempts.requests.empty());
}

}  // namespace
}  // namespace vask::turns::pipeline
