#include "turns/selection/turn_continuations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using routing::RoutingConversationRole;

data::ChatMessageRecord message(data::MessageRole role, std::string content,
                                Json metadata = Json::object()) {
  data::ChatMessageRecord record;
  record.role = role;
  record.content = std::move(content);
  record.metadata = std::move(metadata);
  return record;
}

Json receipts(std::vector<Json> list) {
  return Json{{"turnEvidence", Json{{"nativeReceipts", Json(std::move(list))}}}};
}

Json retrieve(std::string status, Json result) {
  return Json{
      {"capabilityId", "web.public.retrieve"}, {"status", status}, {"nativeResult", result}};
}

const std::vector<std::string> kRetrieve = {"web.public.retrieve"};

TEST(BindReferencedContext, DropsTheCurrentPromptAndNeedsConversation) {
  const std::vector<routing::RoutingConversationMessage> only_prompt = {
      {RoutingConversationRole::user, "  what now?\n"}};
  Json contract = Json::object();
  bind_referenced_tool_argument_context(contract, kRetrieve, only_prompt, {}, "what now?");
  EXPECT_TRUE(contract.empty());

  const std::vector<routing::RoutingConversationMessage> recent = {
      {RoutingConversationRole::assistant, "Earlier answer"},
      {RoutingConversationRole::user, "what now?"}};
  const std::vector<std::string> files = {"files.read"};
  const std::vector<data::ChatMessageRecord> history = {
      message(data::MessageRole::assistant, "Earlier answer")};
  bind_referenced_tool_argument_context(contract, files, recent, history, "what now?");
  EXPECT_EQ(foundation::write_compact_json(contract),
            R"({"recentConversation":[{"role":"assistant","content":"Earlier answer"}]})");
}

TEST(BindReferencedContext, LatestCleanAnswerAndNewestCompleteRetrieveEvidence) {
  const std::string long_answer = std::string(8191, 'a') + "\u00e9" + std::string(1808, 'b');
  const std::vector<data::ChatMessageRecord> history = {
      message(data::MessageRole::assistant, "old",
              receipts({retrieve("success", Json{{"query", "q1"}, {"results", Json::array()}})})),
      message(data::MessageRole::assistant, long_answer,
              receipts({retrieve("failed", Json{{"query", "q2"}, {"results", 1}})})),
      message(data::MessageRole::assistant, "<|channel|>final",
              receipts({retrieve("success", Json{{"query", "only query"}}),
                        retrieve("success", Json{{"query", "q3"}, {"results", 2}})})),
      message(data::MessageRole::user, "go"),
  };
  const std::vector<routing::RoutingConversationMessage> recent = {
      {RoutingConversationRole::user, "earlier"}};
  Json contract = Json::object();
  bind_referenced_tool_argument_context(contract, kRetrieve, recent, history, "go");
  const std::string latest = contract["latestAssistantResponse"];
  EXPECT_EQ(latest, std::string(8191, 'a'));  // cut before the two-byte letter
  // The newest message's first successful receipt lacks results: an older message is used.
  EXPECT_EQ(foundation::write_compact_json(contract["priorWebSearchEvidence"]),
            R"({"query":"q1","results":[]})");
}

TEST(GmailResultThreadIds, FirstFiftyValidIdentifiers) {
  Json messages = Json::array();
  messages.push_back(Json{{"threadId", "t-b"}});
  messages.push_back(Json{{"threadId", "t-b"}});
  messages.push_back(Json{{"threadId", std::string(513, 'x')}});
  messages.push_back(Json{{"threadId", ""}});
  messages.push_back(Json{{"threadId", 7}});
  messages.push_back(Json{{"threadId", std::string(512, 'y')}});
  for (int i = 0; i < 55; ++i) messages.push_back(Json{{"threadId", "late-" + std::to_string(i)}});
  const auto threads = gmail_result_thread_ids(Json{{"result", Json{{"messages", messages}}}});
  EXPECT_EQ(threads.size(), 2u + 44u);
  EXPECT_TRUE(threads.contains("late-43"));
  EXPECT_FALSE(threads.contains("late-44"));
  EXPECT_TRUE(gmail_result_thread_ids(Json{{"result", Json{{"messages", 1}}}}).empty());
}

TEST(GmailDetailContinuation, OffersOnlyDiscoveredThreadsInByteOrder) {
  auto descriptor = routing::testing::descriptor("google.gmail.read_thread");
  descriptor.downstream_model_schema = Json{
      {"type", "object"},
      {"additionalProperties", false},
      {"required", Json::array({"threadId"})},
      {"properties", Json{{"threadId", Json{{"type", "string"}}}}}};
  auto manifest = routing::CapabilityManifest::create("v1").value();
  ASSERT_TRUE(manifest.register_capability(descriptor));
  routing::TurnExecutionContext context;
  context.capability_ids = {"google.gmail.list_messages"};
  Json continuation = Json{
      {"tools", Json::array()},
      {"outputSchema",
       Json{{"properties", Json{{"proposals", Json{{"items", Json{{"oneOf", Json::array()}}}}}}}}}};
  const foundation::SystemClock clock;
  ASSERT_TRUE(bind_gmail_detail_continuation(continuation, context, manifest, {"t-2", "t-1"},
                                             clock));
  ASSERT_EQ(continuation["tools"].size(), 1u);
  const Json& tool = continuation["tools"][0];
  const Json& thread_enum = tool["argumentsSchema"]["properties"]["threadId"]["enum"];
  EXPECT_EQ(foundation::write_compact_json(thread_enum), R"(["t-1","t-2"])");
  EXPECT_EQ(continuation["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]
                        ["properties"]["arguments"],
            tool["argumentsSchema"]);

  const Json before = continuation;
  context.capability_ids.push_back("google.gmail.read_thread");
  ASSERT_TRUE(bind_gmail_detail_continuation(continuation, context, manifest, {"t-1"}, clock));
  context.capability_ids.pop_back();
  ASSERT_TRUE(bind_gmail_detail_continuation(continuation, context, manifest, {}, clock));
  EXPECT_EQ(continuation, before);
}

TEST(TrustedQuickActionTurnStart, OfficeDocumentOfTheBoundCapability) {
  const auto start = trusted_quick_action_turn_start(
      {"recipe.board_memo", "deliverables.export_executive_docx"}, "memo.docx");
  EXPECT_EQ(start.selection.native_capability_ids,
            std::vector<std::string>{"deliverables.export_executive_docx"});
  EXPECT_EQ(start.selection.requested_filename, "memo.docx");
  EXPECT_EQ(start.selection.output_kind, SelectionOutputKind::office_document);
  EXPECT_EQ(start.selection.prior_answer_reference.kind, PriorAnswerReference::Kind::none);
  EXPECT_FALSE(start.final_response);
  EXPECT_FALSE(start.initial_proposal_arguments);
}

TEST(ValidatePriorAnswerReference, CodesInCheckOrder) {
  using Kind = PriorAnswerReference::Kind;
  struct Case {
    const char* name;
    ContextUse use;
    Kind kind;
    bool retrieval;
    std::vector<std::string> refs;
    std::string code;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"offline only keeps retrieval", ContextUse::prior_answer_only, Kind::general, true, {},
       "turn_prior_answer_only_not_offline"},
      {"with evidence may retrieve", ContextUse::prior_answer_plus_external_evidence,
       Kind::general, true, {}, ""},
      {"context without reference", ContextUse::prior_answer_only, Kind::none, false, {},
       "turn_prior_answer_reference_missing"},
      {"standalone", ContextUse::none, Kind::none, false, {}, ""},
      {"standalone with reference", ContextUse::none, Kind::general, false, {},
       "turn_prior_answer_reference_unexpected"},
      {"option fact not referenced", ContextUse::prior_answer_only,
       Kind::presented_selection_option, false, {"fact_other"},
       "turn_presented_selection_reference_missing"},
      {"invalid", ContextUse::prior_answer_only, Kind::invalid, false, {},
       "turn_prior_answer_reference_invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NativeCapabilitySelection selection;
    selection.context_use = c.use;
    selection.prior_answer_reference = {c.kind, "fact_option", 2};
    selection.requires_public_retrieval = c.retrieval;
    selection.trusted_fact_refs = c.refs;
    const auto checked = validate_prior_answer_reference(selection, "turn_1");
    if (c.code.empty()) {
      ASSERT_TRUE(checked);
      EXPECT_FALSE(*checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().code, c.code);
      EXPECT_EQ(checked.error().stage, "trusted_fact_resolution");
    }
  }
  NativeCapabilitySelection option;
  option.context_use = ContextUse::prior_answer_only;
  option.prior_answer_reference = {Kind::presented_selection_option, "fact_option", 2};
  option.trusted_fact_refs = {"fact_option"};
  EXPECT_EQ(validate_prior_answer_reference(option, "turn_1").value(),
            (PresentedSelectionReference{"fact_option", 2}));
}

TEST(TrustedClipboardReference, OnlyTheLatestAnswerSourceReplacesTheText) {
  const tool_proposals::CapabilityToolProposalEnvelope envelope{
      1, "turn_1",
      {{"apple.system.set_clipboard", Json{{"text", "  copy this  "}, {"extra", 1}}},
       {"files.read", Json{{"path", "a"}}}}};
  auto with_source = envelope;
  bind_trusted_clipboard_reference(with_source, "trusted answer",
                                   ClipboardTextSource::latest_assistant_response);
  EXPECT_EQ(foundation::write_compact_json(with_source.proposals[0].arguments),
            R"({"text":"trusted answer"})");
  EXPECT_EQ(with_source.proposals[1], envelope.proposals[1]);

  // A text equal to the request is what the user asked to copy: kept, with or without a source.
  for (const auto source : {ClipboardTextSource::none, ClipboardTextSource::current_request}) {
    auto kept = envelope;
    bind_trusted_clipboard_reference(kept, "trusted answer", source);
    EXPECT_EQ(kept, envelope);
  }
}

}  // namespace
}  // namespace vask::turns::selection
