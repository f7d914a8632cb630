#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns {
namespace {

using foundation::Json;

Json parse(std::string_view text) { return *foundation::read_json(text); }

constexpr std::string_view kUserMessage =
    R"({"messageId":"message_1","sessionId":"chat_1","turnId":"turn_1","role":"user",)"
    R"("content":"Hi","providerId":null,"modelId":null,"metadata":{},"contentDigest":"d",)"
    R"("createdAtMs":5})";

routing::TurnDecision decision() {
  routing::TurnDecision d;
  d.turn_id = "turn_1";
  return d;
}

routing::RouterReceipt router_receipt() {
  routing::RouterReceipt r;
  r.receipt_id = "route-1";
  r.turn_id = "turn_1";
  return r;
}

// The owners' JSON forms of the carried routing records.
std::string decision_text() { return foundation::write_compact_json(foundation::write_json_value(decision())); }
std::string receipt_text() {
  return foundation::write_compact_json(foundation::write_json_value(router_receipt()));
}

// The eight required members of a result and nothing else.
Json minimal_result() {
  Json json = Json::object();
  json["schemaVersion"] = 6;
  json["status"] = "completed";
  json["turnId"] = "turn_1";
  json["userMessage"] = parse(kUserMessage);
  json["decision"] = foundation::write_json_value(decision());
  json["routingReceipt"] = foundation::write_json_value(router_receipt());
  json["nativeReceipts"] = Json::array();
  json["replayed"] = false;
  return json;
}

// A receipt with every optional member present, so that each is written and read back.
execution::receipts::NativeReceipt native_receipt(const char* receipt_id) {
  execution::receipts::NativeReceipt r;
  r.receipt_id = receipt_id;
  r.turn_id = "turn_1";
  r.execution_id = "exec-1";
  r.capability_id = "files.save";
  r.native_executor_id = "files.save.native.v1";
  r.resource_resolver_id = "files.save.resolver.v1";
  r.effect_digest = std::string(64, 'e');
  r.decision_digest = std::string(64, 'd');
  r.expectation_digest = std::string(64, 'a');
  r.evidence_digest = std::string(64, 'b');
  r.started_at_unix_ms = 10;
  r.finished_at_unix_ms = 12;
  r.resolved_resource_summary = {"file:/tmp/a.txt"};
  r.destination_summary = {"folder:/tmp"};
  r.native_result = Json{{"artifactId", "art_1"}};
  r.postcondition_evidence = Json{{"verifierId", "files.save.postcondition.v1"}};
  r.retry_state = "first_execution";
  r.reasoning_route = routing::ReasoningRoute::cloud;
  r.content_model_provider_id = "openai";
  r.content_model_id = "m";
  r.router_model_id = "router";
  r.failure_detail = "none";
  return r;
}

std::string read_error(const Json& json) {
  auto result = read_chat_turn_result(json);
  return result ? "" : result.error().message;
}

TEST(ChatTurnResultTest, ClarificationLikeResultWritesEighteenKeysGolden) {
  auto result = read_chat_turn_result(minimal_result());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->public_sources.empty());
  EXPECT_FALSE(result->assistant_message);
  EXPECT_EQ(to_json_text(*result),
            std::string(R"({"schemaVersion":6,"status":"completed","turnId":"turn_1","userMessage":)") +
                std::string(kUserMessage) +
                R"(,"assistantMessage":null,"decision":)" + decision_text() +
                R"(,"turnPlan":null,"turnPlanDigest":null,"trustedFactSet":null,)"
                R"("trustedFactSetDigest":null,"routingReceipt":)" + receipt_text() +
                R"(,"contentModelReceipt":null,)"
                R"("nativeReceipts":[],"publicSources":[],"visibleBrowserSession":null,)"
                R"("navigationTarget":null,"explicitTagBinding":null,"replayed":false})");

  result->structural_reductions.push_back(
      StructuralReductionV1{1, "cap.x", StructuralReductionKindV1::omitted, {"$.a"}, 1, false,
                            std::string(64, 'b')});
  const Json written = to_json_value(*result);
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(keys[17], "structuralReductions");
  EXPECT_EQ(keys[18], "replayed");
}

TEST(ChatTurnResultTest, WrittenTextReadsBackEqual) {
  auto result = read_chat_turn_result(minimal_result());
  ASSERT_TRUE(result);
  result->content_model_receipt = ContentModelReceipt{ContentModelKind::cloud, "openai", "m",
                                                      Json{{"tokens", 3}}};
  result->visible_browser_session = VisibleBrowserSession{"https://a/", "https://a", "b", 7, "t"};
  result->delivery_receipt = *DeliverableReductionReceiptV1::create(
      "turn.explanation", DeliveryTierV1::static_fallback, {}, std::nullopt, std::nullopt);
  result->native_receipts = {native_receipt("n1"), native_receipt("n2")};
  result->native_receipts[1].status = execution::receipts::NativeReceiptStatus::failed;
  result->native_receipts[1].failure_code = "native_failed";
  result->native_receipts[1].native_result.reset();

  const std::string text = to_json_text(*result);
  using execution::receipts::write_receipt_compact;
  const std::string receipts = "\"nativeReceipts\":[" +
                               write_receipt_compact(result->native_receipts[0]) + "," +
                               write_receipt_compact(result->native_receipts[1]) +
                               "],\"publicSources\"";
  EXPECT_NE(text.find(receipts), std::string::npos) << text;
  auto back = read_chat_turn_result_text(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, *result);
}

TEST(ChatTurnResultTest, ReadingRefusals) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"no replayed", [](Json& j) { j.erase("replayed"); }, "missing field `replayed`"},
      {"no status and no replayed",
       [](Json& j) {
         j.erase("status");
         j.erase("replayed");
       },
       "missing field `status`"},
      {"failed status", [](Json& j) { j["status"] = "failed"; },
       "unknown variant `failed`, expected `completed` or `clarification_required`"},
      {"status as unit object", [](Json& j) { j["status"] = Json{{"completed", nullptr}}; }, ""},
      {"extra member", [](Json& j) { j["later"] = Json::array({1}); }, ""},
      {"version 70000", [](Json& j) { j["schemaVersion"] = 70000; },
       "invalid value: integer `70000`, expected u16"},
      {"version 1.0", [](Json& j) { j["schemaVersion"] = 1.0; },
       "invalid type: floating point `1.0`, expected u16"},
      {"null public sources", [](Json& j) { j["publicSources"] = nullptr; },
       "invalid type: null, expected a sequence"},
      {"null decision", [](Json& j) { j["decision"] = nullptr; },
       "invalid type: null, expected struct TurnDecision"},
      {"plan that is no plan", [](Json& j) { j["turnPlan"] = Json{{"turnId", "turn_1"}}; },
       "missing field `schemaVersion`"},
      {"native receipt that is no record", [](Json& j) { j["nativeReceipts"] = Json::array({7}); },
       "invalid type: integer `7`, expected struct NativeReceipt"},
      {"native receipt without its id",
       [](Json& j) {
         Json receipt = execution::receipts::receipt_json(native_receipt("n1"));
         receipt.erase("receiptId");
         j["nativeReceipts"] = Json::array({receipt});
       },
       "missing field `receiptId`"},
      {"native receipt of an unknown status",
       [](Json& j) {
         Json receipt = execution::receipts::receipt_json(native_receipt("n1"));
         receipt["status"] = "done";
         j["nativeReceipts"] = Json::array({receipt});
       },
       "unknown variant `done`, expected one of `success`, `partial`, `failed`, `cancelled`, "
       "`unknown_outcome`"},
      {"unknown kind",
       [](Json& j) {
         j["contentModelReceipt"] = Json{{"kind", "remote"}, {"modelId", "m"}, {"receipt", 1}};
       },
       "unknown variant `remote`, expected `local` or `cloud`"},
      {"receipt key missing",
       [](Json& j) { j["contentModelReceipt"] = Json{{"kind", "local"}, {"modelId", "m"}}; },
       "missing field `receipt`"},
      {"unknown key in reduction",
       [](Json& j) {
         j["structuralReductions"] = parse(
             R"([{"schemaVersion":1,"capabilityId":"c","kind":"omitted","affectedSchemaPaths":[],)"
             R"("affectedPathCount":0,"pathsTruncated":false,"receiptSha256":"x","extra":1}])");
       },
       "unknown field `extra`, expected one of `schemaVersion`, `capabilityId`, `kind`, "
       "`affectedSchemaPaths`, `affectedPathCount`, `pathsTruncated`, `receiptSha256`"},
  };
  for (const Case& c : cases) {
    Json json = minimal_result();
    c.change(json);
    EXPECT_EQ(read_error(json), c.expected) << c.name;
  }
}

TEST(ChatTurnResultTest, CloudReceiptWithoutProviderAndWithNullReceipt) {
  Json json = minimal_result();
  json["contentModelReceipt"] = Json{{"kind", "cloud"}, {"modelId", "m"}, {"receipt", nullptr}};
  auto result = read_chat_turn_result(json);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->content_model_receipt,
            (ContentModelReceipt{ContentModelKind::cloud, std::nullopt, "m", Json(nullptr)}));
}

TEST(ChatTurnResultTest, ArrayFormNeedsAllTwentyPositions) {
  Json array = Json::array();
  const Json object = to_json_value(*read_chat_turn_result(minimal_result()));
  for (auto it = object.begin(); it != object.end(); ++it) array.push_back(it.value());
  ASSERT_EQ(array.size(), 18u);
  array.insert(array.end() - 1, Json::array());  // structuralReductions
  array.insert(array.end() - 1, nullptr);        // deliveryReceipt
  EXPECT_EQ(read_error(array), "");
  array.erase(array.end() - 1);
  EXPECT_EQ(read_error(array), "invalid length 19, expected struct ChatTurnResult with 20 elements");
}

TEST(ChatTurnResultTest, TextReadingNamesDuplicatesAndPositions) {
  auto duplicate = read_chat_turn_result_text("{\"turnId\":\"a\",\n \"turnId\":\"a\"}");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "duplicate field `turnId` at line 2 column 2");

  auto syntax = read_chat_turn_result_text("{\"turnId\":");
  ASSERT_FALSE(syntax);
  EXPECT_NE(syntax.error().message.find(" at line 1 column "), std::string::npos);

  auto receipt = read_content_model_receipt_text(R"({"kind":"local","modelId":"m"})");
  ASSERT_FALSE(receipt);
  EXPECT_EQ(receipt.error().message, "missing field `receipt`");
}

std::string request_error(std::string_view text) {
  auto request = read_submit_chat_turn_request(parse(text));
  return request ? "" : request.error().message;
}

TEST(SubmitChatTurnRequestTest, DefaultsAndArrayForms) {
  auto minimal = read_submit_chat_turn_request(parse(R"(["op","turn_1","chat_1","Hi"])"));
  ASSERT_TRUE(minimal) << minimal.error().message;
  EXPECT_EQ(minimal->thinking_level, data::ThinkingLevel::high);
  EXPECT_TRUE(minimal->attachment_ids.empty());
  EXPECT_FALSE(minimal->explicit_tag_binding);

  auto launcher = read_submit_chat_turn_request(parse(
      R"({"operationId":"op","turnId":"t","sessionId":"s","prompt":"p","quickLauncher":{}})"));
  ASSERT_TRUE(launcher) << launcher.error().message;
  EXPECT_EQ(launcher->quick_launcher, QuickLauncherTurnBinding{});

  EXPECT_EQ(request_error(R"(["op","turn_1","chat_1"])"),
            "invalid length 3, expected struct SubmitChatTurnRequest with 10 elements");
  EXPECT_EQ(request_error(R"(["o","t","s","p",[],null,null,null,"high",null,1])"),
            "invalid length 11, expected fewer elements in array");
}

TEST(SubmitChatTurnRequestTest, Refusals) {
  const std::string base = R"("operationId":"op","turnId":"t","sessionId":"s","prompt":"p")";
  struct Case {
    std::string tail;
    std::string expected;
  };
  const Case cases[] = {
      {R"(,"thinkingLevel":null)", "invalid type: null, expected string or map"},
      {R"(,"thinkingLevel":"huge")",
       "unknown variant `huge`, expected one of `off`, `low`, `medium`, `high`, `extra`, `max`, "
       "`ultra`"},
      {R"(,"mode":"x")",
       "unknown field `mode`, expected one of `operationId`, `turnId`, `sessionId`, `prompt`, "
       "`attachmentIds`, `selectedFolderPath`, `quickAction`, `quickLauncher`, `thinkingLevel`, "
       "`explicitTagBinding`"},
      {R"(,"quickAction":{"recipeId":"r"})", "missing field `capabilityId`"},
      {R"(,"quickLauncher":{"clipboardChangeCount":1,"x":2})",
       "unknown field `x`, expected `clipboardChangeCount`"},
      {R"(,"explicitTagBinding":"tag")",
       "invalid type: string \"tag\", expected struct ExplicitTagBindingV1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_error("{" + base + c.tail + "}"), c.expected) << c.tail;
  }
}

}  // namespace
}  // namespace vask::turns
