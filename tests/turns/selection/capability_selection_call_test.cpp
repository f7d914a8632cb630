#include "turns/selection/capability_selection_call.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using foundation::Json;
using routing::ContentModelTarget;

const std::vector<std::string> kSelectionHostEntries = {"apple.mail.draft", "apple.calendar.read",
                                               "apple.mail.read"};

routing::CapabilityManifest command_manifest(std::vector<std::string> ids) {
  routing::CapabilityManifest manifest = routing::CapabilityManifest::create("v1").value();
  for (const std::string& id : ids) {
    routing::CapabilityDescriptor descriptor = routing::testing::descriptor(id);
    descriptor.downstream_model_schema =
        Json{{"type", "object"},
             {"additionalProperties", false},
             {"required", Json::array({"command"})},
             {"properties", {{"command", {{"type", "string"}}}}}};
    (void)manifest.register_capability(std::move(descriptor));
  }
  return manifest;
}

routing::CapabilityManifest complete_manifest() {
  std::vector<std::string> ids = kSelectionHostEntries;
  ids.push_back("terminal.exec");
  return command_manifest(ids);
}

// Replays its output in the given chunks through the call's output callback, collects what the
// selection streams and closes the stream against it.
class ScriptedSelectionModel final : public SelectionModel {
 public:
  explicit ScriptedSelectionModel(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}

  std::expected<SelectionModelAnswer, ChatTurnError> complete(
      const SelectionModelCall& call) override {
    calls.push_back(call);
    std::string text;
    for (const std::string& chunk : chunks_) {
      if (call.on_output) call.on_output(chunk);
      text += chunk;
    }
    return SelectionModelAnswer{text, Json{{"model", "scripted"}}};
  }
  void stream_answer(std::string_view piece) override {
    if (!lose_pieces) streamed += piece;
  }
  std::expected<std::optional<std::uint64_t>, ChatTurnError> finish_answer(
      std::string_view final_response) override {
    finished.emplace_back(final_response);
    if (streamed != final_response) {
      return std::unexpected(ChatTurnError::make("turn_response_stream_mismatch", "synthesis",
                                                 "turn-1", "the streamed answer differs"));
    }
    return 12;
  }

  std::vector<SelectionModelCall> calls;
  std::string streamed;
  std::vector<std::string> finished;
  bool lose_pieces = false;  // the window misses what was streamed

 private:
  std::vector<std::string> chunks_;
};

SubmitChatTurnRequest selection_request(std::string prompt) {
  SubmitChatTurnRequest request;
  request.turn_id = "turn-1";
  request.session_id = "session-1";
  request.prompt = std::move(prompt);
  return request;
}

CapabilitySelectionInputs on_device_inputs() {
  CapabilitySelectionInputs inputs;
  inputs.content_model_target = ContentModelTarget::active_on_device;
  inputs.local_model_id = "local-model";
  inputs.local_clock = Json{{"localDate", "2026-03-01"},
                            {"localDateTime", "2026-03-01T09:00:00+00:00"},
                            {"timezone", "UTC"}};
  inputs.hardware.local_budgets = {.context_tokens = 32768,
                                   .tool_output_tokens = 2048,
                                   .answer_output_tokens = 4096,
                                   .structured_text_output_tokens = 4096};
  return inputs;
}

explicit_tags::ResolvedExplicitTags tag_binding(ExplicitTagId tag) {
  explicit_tags::ResolvedExplicitTags resolved;
  resolved.binding.tags = {tag};
  resolved.binding.registry_digest = std::string(64, 'a');
  resolved.primary_tag = tag;
  for (const auto id : explicit_tags::tag_capability_ids(tag)) {
    resolved.allowed_capability_ids.emplace(id);
  }
  return resolved;
}

TEST(CapabilitySelectionCall, AnIncompleteCatalogStartsEmptyWithoutAModelCall) {
  ScriptedSelectionModel model({"{}"});
  CapabilitySelectionInputs inputs = on_device_inputs();
  inputs.content_model_target = ContentModelTarget::deterministic_native;
  const auto manifest = command_manifest({"apple.calendar.read", "apple.mail.read"});
  auto selected = select_native_capabilities(model, nullptr, selection_request("Hi"), manifest, inputs);
  ASSERT_TRUE(selected) << selected.error().code;
  EXPECT_TRUE(selected->receipt.is_null());
  EXPECT_EQ(selected->start.selection, NativeCapabilitySelection{});
  EXPECT_FALSE(selected->start.final_response);
  EXPECT_TRUE(model.calls.empty());
}

TEST(CapabilitySelectionCall, RouteRefusalsComeBeforeAnyModelCall) {
  struct Case {
    ContentModelTarget target;
    std::string code;
    std::string stage;
  };
  for (const Case& c : {Case{ContentModelTarget::deterministic_native,
                             "turn_model_plan_requires_content_model", "routing"},
                        Case{ContentModelTarget::configured_cloud, "turn_cloud_not_configured",
                             "preflight"}}) {
    ScriptedSelectionModel model({"{}"});
    CapabilitySelectionInputs inputs = on_device_inputs();
    inputs.content_model_target = c.target;
    auto selected =
        select_native_capabilities(model, nullptr, selection_request("Hi"), complete_manifest(), inputs);
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.error().code, c.code);
    EXPECT_EQ(selected.error().stage, c.stage);
    EXPECT_TRUE(model.calls.empty());
  }
}

TEST(CapabilitySelectionCall, LocalCompactDirectAnswerStreamsAndReceiptsTheCall) {
  ScriptedSelectionModel model(
      {R"({"capabilityId":null,"finalRes)", R"(ponse":"Say \"h)", R"(i\" \u00e9",)",
       R"("followUpSuggestions":["More?"]})"});
  auto selected = select_native_capabilities(model, nullptr, selection_request("Greet me"),
                                             complete_manifest(), on_device_inputs());
  ASSERT_TRUE(selected) << selected.error().code << ": " << selected.error().diagnostic;
  EXPECT_EQ(selected->start.final_response, "Say \"hi\" \xC3\xA9");
  EXPECT_EQ(model.streamed, "Say \"hi\" \xC3\xA9");
  EXPECT_EQ(model.finished, std::vector<std::string>{"Say \"hi\" \xC3\xA9"});

  ASSERT_EQ(model.calls.size(), 1u);
  const SelectionModelCall& call = model.calls[0];
  // `printf turn-1 | sha256sum`, its first 32 digits.
  EXPECT_EQ(call.request_id, "model_work_plan_974cad2dd603827b06e9e6affa3de03d");
  EXPECT_TRUE(call.task_text.ends_with(
      "inference model local-model (local); local date 2026-03-01. Use these facts when asked."));
  const Json contract = foundation::read_json(call.contract).value();
  EXPECT_TRUE(contract.contains("outputFormat"));
  EXPECT_EQ(contract["outputSchema"], call.output_schema);

  const Json& receipt = selected->receipt;
  EXPECT_EQ(receipt["contractSha256"], foundation::sha256_hex(call.contract));
  EXPECT_EQ(receipt["executionLane"], "conversation");
  EXPECT_EQ(receipt["followUpSuggestions"], Json::array({"More?"}));
  EXPECT_EQ(receipt["contentModelReceipt"]["firstTokenLatencyMs"], 12);
  EXPECT_EQ(receipt["planningContext"]["contractBytes"], call.contract.size());
  EXPECT_EQ(receipt["contentGenerationPasses"], 1);
}

TEST(CapabilitySelectionCall, LocalCompactCapabilityIsExpandedAndChecked) {
  ScriptedSelectionModel model({R"({"capabilityId":"apple.mail.read"})"});
  auto selected = select_native_capabilities(model, nullptr, selection_request("Check my mail"),
                                             complete_manifest(), on_device_inputs());
  ASSERT_TRUE(selected) << selected.error().code << ": " << selected.error().diagnostic;
  EXPECT_EQ(selected->start.selection.native_capability_ids,
            std::vector<std::string>{"apple.mail.read"});
  EXPECT_EQ(selected->receipt["executionLane"], "tool");
  EXPECT_EQ(selected->receipt["followUpSuggestions"], Json::array());
  // sha256sum of the expanded selection {"nativeCapabilityId":"apple.mail.read"}.
  EXPECT_EQ(selected->receipt["modelPlanDigest"],
            "86102e65ed40edf111931588c3e066e1dc11e179487e2a382c340d080318dcd4");
  EXPECT_TRUE(model.finished.empty());
}

TEST(CapabilitySelectionCall, AStreamThatDiffersFromTheParsedAnswerFailsTheCall) {
  ScriptedSelectionModel model({R"({"capabilityId":null,"finalResponse":"One"})"});
  model.lose_pieces = true;
  auto selected = select_native_capabilities(model, nullptr, selection_request("Count"),
                                             complete_manifest(), on_device_inputs());
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().code, "turn_response_stream_mismatch");
}

TEST(CapabilitySelectionCall, ABuiltInTagStreamsNothingAndReadsTheBoundArguments) {
  ScriptedSelectionModel model({R"({"command":"pwd"})"});
  CapabilitySelectionInputs inputs = on_device_inputs();
  inputs.explicit_tags = tag_binding(ExplicitTagId::terminal);
  auto selected = select_native_capabilities(model, nullptr, selection_request("Run pwd"),
                                             complete_manifest(), inputs);
  ASSERT_TRUE(selected) << selected.error().code << ": " << selected.error().diagnostic;
  ASSERT_EQ(model.calls.size(), 1u);
  EXPECT_FALSE(model.calls[0].on_output);
  EXPECT_EQ(model.calls[0].max_output_tokens, 2048u);
  const Json contract = foundation::read_json(model.calls[0].contract).value();
  EXPECT_EQ(contract["contract"], "vask.explicit_tag_tool_selection.v1");
  EXPECT_EQ(selected->start.selection.native_capability_ids,
            std::vector<std::string>{"terminal.exec"});
  EXPECT_EQ(selected->start.initial_proposal_arguments, (Json{{"command", "pwd"}}));
  EXPECT_EQ(selected->receipt["planningContext"]["projectedTrustedFactCount"], 0);
}

TEST(CapabilitySelectionCall, ATaggedAnswerOutsideItsBindingIsRefused) {
  ScriptedSelectionModel model({R"({"finalResponse":"Done"})"});
  CapabilitySelectionInputs inputs = on_device_inputs();
  inputs.explicit_tags = tag_binding(ExplicitTagId::terminal);
  auto selected = select_native_capabilities(model, nullptr, selection_request("Run pwd"),
                                             complete_manifest(), inputs);
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().code, "turn_capability_selection_schema_invalid");
  EXPECT_TRUE(model.streamed.empty());
}

TEST(CapabilitySelectionCall, TheContextReadIsAskedOnlyForACompleteCatalog) {
  int reads = 0;
  CapabilitySelectionInputs inputs = on_device_inputs();
  inputs.read_context = [&reads]() -> std::expected<SelectionContextReads, ChatTurnError> {
    ++reads;
    return std::unexpected(ChatTurnError::make("data_not_found", "load", "turn-1", "no profile"));
  };
  ScriptedSelectionModel model({"{}"});
  const auto incomplete = command_manifest({"apple.mail.read"});
  ASSERT_TRUE(select_native_capabilities(model, nullptr, selection_request("Hi"), incomplete, inputs));
  EXPECT_EQ(reads, 0);
  auto failed =
      select_native_capabilities(model, nullptr, selection_request("Hi"), complete_manifest(), inputs);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "data_not_found");
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(model.calls.empty());
}

}  // namespace
}  // namespace vask::turns::selection
