#include "turns/pipeline/turn_selection_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "model_registry/local_model_records.hpp"
#include "turns/runtime/local_model_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

// The selection may answer the turn itself, so an on-device selection of a chat with an image
// sends the image on the vision path as the answer would: the fixture's built-in model pins no
// projector, so the worker reports it missing instead of answering from the text alone.
TEST(TurnSelectionModelTest, AnOnDeviceSelectionCarriesTheTurnsImage) {
  runtime::runtime_test::LocalModelRoot local{" A lighthouse at dusk"};
  data::CreateChatSessionRequest create;
  create.operation_id = "operation-chat";
  auto created = data::store::create_chat_session(local.runtime->store(), create, {});
  ASSERT_TRUE(created) << created.error().text();
  SubmitChatTurnRequest request;
  request.operation_id = "operation-1";
  request.turn_id = "turn_picture";
  request.session_id = created->value.id;
  request.prompt = "What is in this picture?";
  TurnContext context;
  context.models.local_model = model_registry::built_in_binding();
  context.models.local_model_id = context.models.local_model.model_id;
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  context.attachments = {runtime::runtime_test::staged_image(
      "attachment_photo", local.root.data_root() / "attachments" / "attachment_photo.blob", png)};

  std::vector<inference::contracts::LocalVisionInput> sent;
  TurnSelectionModel model(*local.runtime, local.runtime->store(), request, context, {}, nullptr,
                           [&sent](const runtime::LocalCompletionCall& call) { sent = call.images; });
  selection::SelectionModelCall call;
  call.request_id = selection::selection_request_id(request.turn_id);
  call.contract = R"({"contract":"ModelWorkPlanV1"})";
  call.task_text = "Answer the question.";
  call.output_schema = Json{{"type", "object"},
                            {"properties", {{"finalResponse", {{"type", "string"}}}}},
                            {"required", {"finalResponse"}},
                            {"additionalProperties", false}};
  call.turn_id = request.turn_id;
  call.max_output_tokens = 16;
  call.context_tokens = 4096;

  auto answer = model.complete(call);

  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].media_type, "image/png");
  EXPECT_EQ(sent[0].bytes, png);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "local_vision_projector_unavailable");
}

}  // namespace
}  // namespace vask::turns::pipeline
