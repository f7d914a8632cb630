// Capability selection answers replayed in chunks by a loopback cloud provider through the
// turn's selection model: what streams to the window, what passes, and each coded refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/loopback_server.hpp"
#include "turns/pipeline/turn_selection_model.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using cloud_transport::testing::chat_completion_deltas;
using cloud_transport::testing::kLoopbackKey;
using cloud_transport::testing::kLoopbackModel;
using cloud_transport::testing::loopback_descriptor;
using cloud_transport::testing::loopback_path;
using foundation::Json;
using provider_catalog::ProviderProtocol;
using namespace runtime::runtime_test;

constexpr auto kProtocol = ProviderProtocol::open_ai_chat_completions;

routing::CapabilityManifest cloud_manifest() {
  routing::CapabilityManifest manifest = routing::CapabilityManifest::create("v1").value();
  for (const char* id : {"apple.mail.draft", "apple.calendar.read", "apple.mail.read",
                         "web.public.retrieve", "deliverables.export_executive_docx"}) {
    (void)manifest.register_capability(routing::testing::descriptor(id));
  }
  return manifest;
}

struct CloudSelectionFixture : ::testing::Test {
  void SetUp() override {
    runtime::TurnRuntimeOptions options = root.options();
    options.event_emitter = [this](std::string_view event, Json payload) {
      if (event != "turn:response_delta") return;
      std::lock_guard lock(mutex);
      deltas.push_back(payload["delta"].get<std::string>());
    };
    runtime = root.make(std::move(options));
    context.models.local_model_id = "local-model";
    context.models.cloud_model = runtime::ExactCloudModel{"loopback", kLoopbackModel};
    context.models.cloud_usable = true;
    inputs.content_model_target = routing::ContentModelTarget::configured_cloud;
    inputs.local_model_id = "local-model";
    inputs.cloud_model_id = kLoopbackModel;
    inputs.local_clock = Json{{"localDate", "2026-03-01"},
                              {"localDateTime", "2026-03-01T09:00:00+00:00"},
                              {"timezone", "UTC"}};
  }

  std::expected<selection::SelectedTurnStart, ChatTurnError> select(std::string_view answer,
                                                                    std::size_t chunk_size,
                                                                    std::string prompt) {
    server.serve(loopback_path(kProtocol, true), chat_completion_deltas(answer, chunk_size));
    request = turn_request("turn-cloud");
    request.prompt = std::move(prompt);
    const std::string origin = server.origin();
    TurnSelectionModel model(
        *runtime, runtime->store(), request, context, {},
        [origin](std::string_view) -> std::expected<CloudSelectionEndpoint, ChatTurnError> {
          return CloudSelectionEndpoint{loopback_descriptor(kProtocol, origin), kLoopbackModel,
                                        foundation::SecretString(kLoopbackKey)};
        });
    return selection::select_native_capabilities(model, runtime->activity_logger(), request,
                                                 cloud_manifest(), inputs);
  }

  std::string joined_deltas() {
    std::lock_guard lock(mutex);
    std::string joined;
    for (const std::string& delta : deltas) joined += delta;
    return joined;
  }

  RuntimeRoot root;
  std::shared_ptr<runtime::TurnRuntime> runtime;
  test_support::LoopbackServer server;
  TurnContext context;
  selection::CapabilitySelectionInputs inputs;
  SubmitChatTurnRequest request;
  std::mutex mutex;
  std::vector<std::string> deltas;
};

TEST_F(CloudSelectionFixture, AFinalAnswerStreamsItsDecodedTextWhateverTheChunking) {
  // An escape and a quote cut by chunk boundaries at every size.
  constexpr std::string_view kAnswer =
      R"({"finalResponse":"Caf\u00e9 \"open\" \ud83d\ude00 now","followUpSuggestions":)"
      R"(["When does it close?","Where is it?"]})";
  constexpr std::string_view kDecoded = "Caf\xC3\xA9 \"open\" \xF0\x9F\x98\x80 now";
  for (std::size_t size : {1u, 3u, 7u, 19u}) {
    {
      std::lock_guard lock(mutex);
      deltas.clear();
    }
    auto selected = select(kAnswer, size, "Is the cafe open?");
    ASSERT_TRUE(selected) << size << ": " << selected.error().code << " "
                          << selected.error().diagnostic;
    EXPECT_EQ(selected->start.final_response, kDecoded) << size;
    EXPECT_EQ(joined_deltas(), kDecoded) << size;
    EXPECT_EQ(selected->receipt["executionLane"], "conversation");
    EXPECT_EQ(selected->receipt["followUpSuggestions"],
              Json::array({"When does it close?", "Where is it?"}));
    EXPECT_TRUE(selected->receipt["contentModelReceipt"].contains("firstTokenLatencyMs"));
    EXPECT_EQ(selected->receipt["modelPlanDigest"], foundation::sha256_hex(kAnswer));
  }
  // The provider was asked for the offered schema: suggestions required on the answer branch.
  const auto sent = foundation::read_json(server.requests().back().body).value();
  EXPECT_NE(sent.dump().find("followUpSuggestions"), std::string::npos);
  EXPECT_EQ(root.last("turn.response_stream.completed")["route"], "cloud");
}

TEST_F(CloudSelectionFixture, OfferedAndWrappedAnswersAndAWordPlanPass) {
  const std::string word_plan =
      R"({"evidencePlan":{"evidenceAuthority":"current_request","requestedCandidateCount":null,)"
      R"("privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":"office_document",)"
      R"("nativeCapabilityIds":["deliverables.export_executive_docx"],)"
      R"("requestedFilename":"plan.docx","requestedStructure":{"title":{"value":"Q3 Summary"},)"
      R"("headings":[{"value":"Risks"}],"exactSentences":[]}},"responseShape":null,)"
      R"("finalResponse":null,"initialProposal":null})";
  struct Case {
    std::string answer;
    std::vector<std::string> capabilities;
  };
  const std::vector<Case> cases = {
      {R"({"nativeCapabilityId":"apple.mail.read"})", {"apple.mail.read"}},
      {"```json\n{\"nativeCapabilityId\":\"apple.calendar.read\"}\n```", {"apple.calendar.read"}},
      {"Here it is: {\"nativeCapabilityId\":\"apple.mail.draft\"} as asked.", {"apple.mail.draft"}},
      {word_plan, {"deliverables.export_executive_docx"}},
  };
  for (const Case& c : cases) {
    auto selected =
        select(c.answer, 5, R"(Write plan.docx titled "Q3 Summary" with a heading "Risks".)");
    ASSERT_TRUE(selected) << c.answer << ": " << selected.error().code << " "
                          << selected.error().diagnostic;
    EXPECT_EQ(selected->start.selection.native_capability_ids, c.capabilities) << c.answer;
    EXPECT_EQ(selected->receipt["executionLane"], "tool");
  }
  auto word = select(word_plan, 11, R"(Write plan.docx titled "Q3 Summary" with a heading "Risks".)");
  ASSERT_TRUE(word);
  const Json& bindings = word->receipt["requestFactBindings"];
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0]["schemaPath"], "$.requestedStructure.title");
  EXPECT_EQ(bindings[0]["normalizationTier"], "exact_byte_match");
  EXPECT_EQ(bindings[0]["startUtf8"], 24);
  EXPECT_EQ(bindings[0]["endUtf8"], 34);
  EXPECT_EQ(word->start.selection.requested_filename, "plan.docx");
}

TEST_F(CloudSelectionFixture, EachBadAnswerGivesItsCodedError) {
  const std::string table =
      R"({"evidencePlan":{"evidenceAuthority":"public_bounded","requestedCandidateCount":COUNT,)"
      R"("privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":"markdown_table",)"
      R"("nativeCapabilityIds":[],"requestedFilename":null,"tableColumns":COLUMNS},)"
      R"("responseShape":null,"finalResponse":null,"initialProposal":null})";
  const auto table_with = [&](std::string count, std::string columns) {
    std::string text = table;
    text.replace(text.find("COUNT"), 5, count);
    text.replace(text.find("COLUMNS"), 7, columns);
    return text;
  };
  struct Case {
    std::string name;
    std::string answer;
    std::string code;
    bool logs_schema_event;
    std::string stage = "routing";
  };
  const std::string schema_invalid = "turn_capability_selection_schema_invalid";
  const std::vector<Case> cases = {
      {"prose", "I would check your mail first.", schema_invalid, false},
      {"truncated", R"({"nativeCapabilityId":"apple.ma)", schema_invalid, false},
      {"nested", std::string(10000, '[') + std::string(10000, ']'), schema_invalid, false},
      // The transport refuses a provider answer of a mebibyte before anything reads it.
      {"one MiB", R"({"finalResponse":")" + std::string(1 << 20, 'a') + R"("})",
       "turn_cloud_tool_proposal_failed", false, "tool_proposal"},
      {"over the answer bound", R"({"finalResponse":")" + std::string(65537, 'a') + R"("})",
       schema_invalid, true},
      {"not offered", R"({"nativeCapabilityId":"files.write"})", schema_invalid, true},
      {"extra member", R"({"finalResponse":"Hi","extra":1})", schema_invalid, true},
      {"count 21", table_with("21", R"(["Name","Price"])"), schema_invalid, true},
      {"column with a bar", table_with("5", R"(["Name|Price"])"), schema_invalid, true},
  };
  for (const Case& c : cases) {
    const auto before = std::ranges::count(root.event_names(), "turn.selector_schema_invalid");
    auto selected = select(c.answer, 4096, "Compare two laptops in a table");
    ASSERT_FALSE(selected) << c.name;
    EXPECT_EQ(selected.error().code, c.code) << c.name;
    EXPECT_EQ(selected.error().stage, c.stage) << c.name;
    const auto after = std::ranges::count(root.event_names(), "turn.selector_schema_invalid");
    EXPECT_EQ(after - before, c.logs_schema_event ? 1 : 0) << c.name;
  }
  const Json event = root.last("turn.selector_schema_invalid");
  EXPECT_EQ(event["turnDigest"], foundation::sha256_hex("turn-cloud"));
  EXPECT_TRUE(event["shape"].contains("validJson"));
  EXPECT_EQ(event.dump().find("Name|Price"), std::string::npos);
}

}  // namespace
}  // namespace vask::turns::pipeline

namespace vask::turns::pipeline {
namespace {

TEST_F(CloudSelectionFixture, TheStoredEndpointNeedsAModelAndAKeyVault) {
  auto without_vault =
      stored_cloud_selection_endpoint(runtime->store(), nullptr, context.models, "turn-cloud");
  ASSERT_FALSE(without_vault);
  EXPECT_EQ(without_vault.error().code, "turn_cloud_credential_unavailable");
  EXPECT_EQ(without_vault.error().stage, "tool_proposal");
  context.models.cloud_model.reset();
  auto without_model =
      stored_cloud_selection_endpoint(runtime->store(), nullptr, context.models, "turn-cloud");
  ASSERT_FALSE(without_model);
  EXPECT_EQ(without_model.error().code, "turn_cloud_not_configured");
  EXPECT_EQ(without_model.error().stage, "preflight");
}

}  // namespace
}  // namespace vask::turns::pipeline
