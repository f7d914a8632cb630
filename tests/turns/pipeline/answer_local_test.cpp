#include "turns/pipeline/answer_local.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "turns/runtime/local_model_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using attachments::contracts::PersistedAttachment;
using foundation::Json;

constexpr std::string_view kScript = " A lighthouse at dusk";

// The on-device answer of a chat on the fixture's built-in model, with what the chat attached.
struct LocalAnswerTest : ::testing::Test {
  void SetUp() override {
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(local.runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.operation_id = "operation-1";
    request.turn_id = "turn_picture";
    request.session_id = created->value.id;
    request.prompt = "What is in this picture?";
    context.models.local_model = model_registry::built_in_binding();
    context.models.local_model_id = context.models.local_model.model_id;
    planned.local_budget.context_tokens = 4096;
    planned.local_budget.answer_output_tokens = 16;
    history.push_back({});
    history.back().content = request.prompt;
  }

  // An image staged in the chat's private attachment store.
  PersistedAttachment staged_image(const std::string& bytes) const {
    return runtime::runtime_test::staged_image(
        "attachment_photo", local.root.data_root() / "attachments" / "attachment_photo.blob",
        bytes);
  }

  std::expected<SynthesizedAnswer, ChatTurnError> answer() {
    const ActiveTurnControl control = runtime::runtime_test::turn_control();
    const Json receipts = Json::object();
    const AnswerCall call{*local.runtime, local.runtime->store(), request, context, planned,
                          "Answer briefly.", history, receipts, control};
    PipelineObserver observer;
    observer.local_answer_requested = [this](const runtime::LocalCompletionCall&) {
      ++text_calls;
    };
    return local_answer(call, observer);
  }

  runtime::runtime_test::LocalModelRoot local{std::string(kScript)};
  SubmitChatTurnRequest request;
  TurnContext context;
  PlannedTurn planned{.manifest = routing::CapabilityManifest::create("v1").value()};
  std::vector<data::ChatMessageRecord> history;
  int text_calls = 0;
};

TEST_F(LocalAnswerTest, ATextChatIsAnsweredOnTheTextPath) {
  auto answered = answer();
  ASSERT_TRUE(answered) << answered.error().code << ": " << answered.error().diagnostic;
  EXPECT_EQ(answered->text, kScript);
  EXPECT_EQ(text_calls, 1);
}

// An image never takes the text path: the model with a vision projector gets it (the fixture
// pins none, so the worker reports it missing), another model refuses it before any worker is
// touched, and an image changed since it was staged reaches no model.
TEST_F(LocalAnswerTest, ImagesGoOnlyToTheVisionAnswer) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  model_registry::LocalModelBinding registered{"local_model_000000000000000000000001", "gemma4",
                                               local.models() / "assistant.gguf",
                                               std::string(64, 'a'), false};
  struct Case {
    bool built_in;
    bool changed;
    const char* code;
    const char* stage;
    bool worker_loaded;
  };
  const Case cases[] = {
      {false, false, "local_vision_model_unsupported", "local_model", false},
      {true, true, "local_vision_attachment_changed", "attachment_vision", false},
      {true, false, "local_vision_projector_unavailable", "local_model", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    context.models.local_model = c.built_in ? model_registry::built_in_binding() : registered;
    context.attachments = {staged_image(png)};
    if (c.changed) std::ofstream(context.attachments[0].private_path) << "edited";

    auto answered = answer();

    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error().code, c.code);
    EXPECT_EQ(answered.error().stage, c.stage);
    EXPECT_EQ(answered.error().turn_id, request.turn_id);
    EXPECT_EQ(local.loaded_worker() != nullptr, c.worker_loaded);
  }
  EXPECT_EQ(text_calls, 0);
}

}  // namespace
}  // namespace vask::turns::pipeline
