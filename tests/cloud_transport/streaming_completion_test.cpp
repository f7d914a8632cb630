#include "cloud_transport/streaming_completion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "support/loopback_server.hpp"

namespace vask::cloud_transport {
namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;
using test_support::LoopbackServer;
using test_support::ScriptedReply;
using test_support::sse_events;
using testing::kLoopbackKey;
using testing::kLoopbackModel;
using testing::loopback_descriptor;
using testing::loopback_path;

ProviderCompletionRequest ask(std::string text = "Say hi") {
  ProviderCompletionRequest request;
  request.messages = {{CloudMessageRole::system, "Be brief"}, {CloudMessageRole::user, text}};
  request.max_output_tokens = 100;
  return request;
}

ScriptedReply stream_of(std::vector<std::string> payloads) {
  ScriptedReply reply;
  reply.stream = true;
  reply.content_type = "text/event-stream";
  reply.pieces = sse_events(payloads);
  return reply;
}

ScriptedReply whole(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.pieces = {std::move(body)};
  return reply;
}

// Turns air-gap mode back off however a test ends.
struct AirGapReset {
  ~AirGapReset() { network::airgap::deactivate(); }
};

const std::vector<std::string> kOpenAiStream = {
    R"({"choices":[{"delta":{"reasoning_content":"Thinking."}}]})",
    R"({"choices":[{"delta":{"content":"Hel"}}]})",
    R"({"choices":[{"delta":{"content":"lo"},"finish_reason":"stop"}]})",
    R"({"choices":[],"usage":{"prompt_tokens":11,"completion_tokens":2}})", "[DONE]"};
const std::vector<std::string> kAnthropicStream = {
    R"({"type":"message_start","message":{"usage":{"input_tokens":11}}})",
    R"({"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"Thinking."}})",
    R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}})",
    R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"lo"}})",
    R"({"type":"message_delta","delta":{"stop_reason":"stop"},"usage":{"output_tokens":2}})",
    R"({"type":"message_stop"})"};
const std::vector<std::string> kGoogleStream = {
    R"({"candidates":[{"content":{"parts":[{"text":"Thinking.","thought":true}]}}]})",
    R"({"candidates":[{"content":{"parts":[{"text":"Hel"}]}}]})",
    R"({"candidates":[{"content":{"parts":[{"text":"lo"}]},"finishReason":"STOP"}],)"
    R"("usageMetadata":{"promptTokenCount":11,"candidatesTokenCount":2}})"};

TEST(StreamingCompletionTest, EachShapeYieldsTheSameAnswer) {
  struct Case {
    ProviderProtocol protocol;
    std::vector<std::string> events;
    std::string key_header;
  };
  const Case cases[] = {
      {ProviderProtocol::open_ai_chat_completions, kOpenAiStream, "authorization"},
      {ProviderProtocol::anthropic_messages, kAnthropicStream, "x-api-key"},
      {ProviderProtocol::google_generate_content, kGoogleStream, "x-goog-api-key"},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve(loopback_path(c.protocol, true), stream_of(c.events));
    std::string delivered;
    auto receipt = complete_provider_turn_streaming_with_descriptor(
        loopback_descriptor(c.protocol, server.origin()), kLoopbackModel, kLoopbackKey, ask(),
        [&](std::string_view delta) { delivered += delta; });

    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ(receipt->text, "Hello");
    EXPECT_EQ(delivered, "Hello");
    EXPECT_EQ(receipt->thoughts, "Thinking.");
    EXPECT_EQ(receipt->input_tokens, 11u);
    EXPECT_EQ(receipt->output_tokens, 2u);
    EXPECT_EQ(receipt->stop_reason, "stop");
    EXPECT_FALSE(receipt->structured_output.has_value());
    ASSERT_TRUE(receipt->token_budget.has_value());
    EXPECT_EQ(receipt->token_budget->route, "cloud.loopback");

    const auto recorded = server.requests().at(0);
    EXPECT_EQ(receipt->request_digest, foundation::sha256_hex(recorded.body));
    EXPECT_TRUE(recorded.headers.at(c.key_header).ends_with(kLoopbackKey));
    if (c.protocol == ProviderProtocol::google_generate_content) {
      EXPECT_EQ(recorded.query, "alt=sse");
    }
    const std::string written =
        foundation::write_compact_json(foundation::write_json_value(*receipt));
    EXPECT_EQ(written.find(kLoopbackKey), std::string::npos);
    EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
  }
}

TEST(StreamingCompletionTest, NoReportedInputCountMeansNoTokenBudget) {
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
               stream_of({R"({"choices":[{"delta":{"content":"Hi"},"finish_reason":"stop"}]})"}));
  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
      kLoopbackModel, kLoopbackKey, ask());
  ASSERT_TRUE(receipt.has_value()) << receipt.error();
  const std::string written =
      foundation::write_compact_json(foundation::write_json_value(*receipt));
  EXPECT_NE(written.find(R"("inputTokens":null)"), std::string::npos);
  EXPECT_EQ(written.find("tokenBudget"), std::string::npos);
  EXPECT_EQ(written.find("structuredOutput"), std::string::npos);
}

TEST(StreamingCompletionTest, FirstDeltaReachesTheSinkBeforeTheNextEventIsSent) {
  LoopbackServer server;
  std::atomic<bool> first_delivered{false};
  std::atomic<bool> server_waited_in_vain{false};
  ScriptedReply reply = stream_of(kOpenAiStream);
  reply.before_piece = [&](std::size_t index) {
    if (index != 2) return;  // the piece after the first text delta
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!first_delivered && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server_waited_in_vain = !first_delivered;
  };
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true), reply);

  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
      kLoopbackModel, kLoopbackKey, ask(), [&](std::string_view) { first_delivered = true; });
  ASSERT_TRUE(receipt.has_value()) << receipt.error();
  EXPECT_FALSE(server_waited_in_vain);
}

TEST(StreamingCompletionTest, BrokenStreamsFailAndKeepWhatWasDelivered) {
  const std::string hel = R"({"choices":[{"delta":{"content":"Hel"}}]})";
  const std::string end = R"({"choices":[{"delta":{},"finish_reason":"stop"}]})";
  ScriptedReply cut = stream_of({hel, hel, end});
  cut.cut_after = 1;
  ScriptedReply malformed = stream_of({hel, "{not json", end});
  ScriptedReply reasoning_only =
      stream_of({R"({"choices":[{"delta":{"reasoning_content":"x"}}]})", end});
  ScriptedReply no_end = stream_of({hel});
  ScriptedReply oversized = stream_of({hel, std::string(kMaxResponseBodyBytes, 'x'), end});
  ScriptedReply declared = whole(200, "data: {}\n\n");
  declared.declared_length = kMaxResponseBodyBytes + 1;
  struct Case {
    std::string name;
    ScriptedReply reply;
    CloudTransportErrorKind expected;
    std::string delivered;
  };
  const Case cases[] = {
      {"cut midway", cut, CloudTransportErrorKind::ResponseUnreadable, "Hel"},
      {"malformed line", malformed, CloudTransportErrorKind::ResponseNotJson, "Hel"},
      {"reasoning only", reasoning_only, CloudTransportErrorKind::NoUsableResponse, ""},
      {"no end signal", no_end, CloudTransportErrorKind::ResponseUnreadable, "Hel"},
      {"oversized", oversized, CloudTransportErrorKind::ResponseTooLarge, "Hel"},
      {"declared too long", declared, CloudTransportErrorKind::ResponseTooLarge, ""},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true), c.reply);
    std::string delivered;
    auto receipt = complete_provider_turn_streaming_with_descriptor(
        loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
        kLoopbackModel, kLoopbackKey, ask(), [&](std::string_view delta) { delivered += delta; });
    ASSERT_FALSE(receipt.has_value()) << c.name;
    EXPECT_EQ(receipt.error().kind(), c.expected) << c.name;
    EXPECT_EQ(delivered, c.delivered) << c.name;
    EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u) << c.name;
  }
}

TEST(StreamingCompletionTest, RefusalsAreReportedWithRedactedDetailAndNoRedirectIsFollowed) {
  LoopbackServer server;
  const std::string path = loopback_path(ProviderProtocol::open_ai_chat_completions, true);
  server.serve_in_turn(
      path, {whole(401, R"({"error":{"code":"invalid_api_key","message":"Incorrect key )" +
                            std::string(kLoopbackKey) + R"( given"}})"),
             [&] {
               ScriptedReply redirect = whole(301, "moved");
               redirect.headers = {{"Location", server.origin() + "/elsewhere"}};
               return redirect;
             }()});
  const auto descriptor =
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin());

  auto refused = complete_provider_turn_streaming_with_descriptor(descriptor, kLoopbackModel,
                                                                  kLoopbackKey, ask());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "provider returned HTTP 401: invalid_api_key: Incorrect key [redacted] given");

  auto redirected = complete_provider_turn_streaming_with_descriptor(descriptor, kLoopbackModel,
                                                                     kLoopbackKey, ask());
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error().kind(), CloudTransportErrorKind::ProviderRejected);
  EXPECT_EQ(redirected.error().status(), 301);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(StreamingCompletionTest, StrictFormatRefusalIsRetriedOnceInJsonMode) {
  const std::string refusal =
      R"({"error":{"message":"response_format json_schema is Unsupported"}})";
  const std::string other = R"({"error":{"message":"response_format is malformed"}})";
  struct Case {
    std::string name;
    std::vector<ScriptedReply> replies;
    std::size_t requests;
    bool succeeds;
  };
  const Case cases[] = {
      {"refusal then answer", {whole(400, refusal), stream_of(kOpenAiStream)}, 2, true},
      {"refusal twice", {whole(400, refusal), whole(400, refusal)}, 2, false},
      {"other 400", {whole(400, other), stream_of(kOpenAiStream)}, 1, false},
  };
  ProviderCompletionRequest request = ask();
  request.json_schema = *foundation::read_json(R"({"type":"object"})");
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve_in_turn(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
                         c.replies);
    auto receipt = complete_provider_turn_streaming_with_descriptor(
        loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
        kLoopbackModel, kLoopbackKey, request);
    EXPECT_EQ(server.request_count(), c.requests) << c.name;
    ASSERT_EQ(receipt.has_value(), c.succeeds) << c.name;
    if (!c.succeeds) {
      EXPECT_EQ(receipt.error().status(), 400) << c.name;
      continue;
    }
    const auto sent = server.requests();
    const Json retried = *foundation::read_json(sent.at(1).body);
    EXPECT_EQ(retried["response_format"]["type"], "json_object");
    EXPECT_EQ(retried["messages"][0]["role"], "system");
    EXPECT_EQ(receipt->request_digest, foundation::sha256_hex(sent.at(1).body));
    ASSERT_TRUE(receipt->structured_output.has_value());
    EXPECT_EQ(receipt->structured_output->adapter, kJsonObjectAdapter);
    EXPECT_EQ(receipt->structured_output->authoritative_schema_sha256,
              foundation::sha256_hex(R"({"type":"object"})"));
    EXPECT_EQ(receipt->structured_output->schema_bytes, 17u);
  }
}

TEST(StreamingCompletionTest, ProviderWithoutStrictSchemasGetsJsonModeAtOnce) {
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
               stream_of(kOpenAiStream));
  ProviderCompletionRequest request = ask();
  request.json_schema = *foundation::read_json(R"({"type":"object"})");
  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin(), false),
      kLoopbackModel, kLoopbackKey, request);
  ASSERT_TRUE(receipt.has_value()) << receipt.error();
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ((*foundation::read_json(server.requests().at(0).body))["response_format"]["type"],
            "json_object");
  EXPECT_EQ(receipt->structured_output->adapter, kJsonObjectAdapter);
}

TEST(StreamingCompletionTest, AirGapModeSendsNothing) {
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
               stream_of(kOpenAiStream));
  AirGapReset reset;
  network::airgap::activate();
  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
      kLoopbackModel, kLoopbackKey, ask());
  ASSERT_FALSE(receipt.has_value());
  EXPECT_EQ(receipt.error().kind(), CloudTransportErrorKind::AirGapActive);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(StreamingCompletionTest, ATurnCancelledBeforeTheCallSendsNothing) {
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
               stream_of(kOpenAiStream));
  CompletionControls controls;
  controls.cancellation.cancel();
  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
      kLoopbackModel, kLoopbackKey, ask(), {}, controls);
  ASSERT_FALSE(receipt.has_value());
  EXPECT_EQ(receipt.error().kind(), CloudTransportErrorKind::Cancelled);
  EXPECT_EQ(server.connection_count(), 0u);
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
}

TEST(StreamingCompletionTest, AServerWhoseCertificateNobodyIssuedGetsNoRequest) {
  LoopbackServer untrusted(test_support::LoopbackScheme::https_self_signed);
  untrusted.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true),
                  stream_of(kOpenAiStream));
  auto receipt = complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, untrusted.origin()),
      kLoopbackModel, kLoopbackKey, ask());
  ASSERT_FALSE(receipt.has_value());
  EXPECT_EQ(receipt.error().kind(), CloudTransportErrorKind::OriginUnreachable);
  EXPECT_EQ(untrusted.connection_count(), 1u);
  EXPECT_EQ(untrusted.request_count(), 0u);
}

TEST(StreamingCompletionTest, StalledStreamsEndOnCancellationAirGapOrIdleLimit) {
  enum class Trigger { cancel, air_gap, idle };
  struct Case {
    Trigger trigger;
    CloudTransportErrorKind expected;
  };
  const Case cases[] = {
      {Trigger::cancel, CloudTransportErrorKind::Cancelled},
      {Trigger::air_gap, CloudTransportErrorKind::AirGapActive},
      {Trigger::idle, CloudTransportErrorKind::ResponseUnreadable},
  };
  for (const Case& c : cases) {
    AirGapReset reset;
    LoopbackServer server;
    ScriptedReply stalled = stream_of(kOpenAiStream);
    stalled.pause_between_pieces = std::chrono::seconds(4);
    server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, true), stalled);
    CompletionControls controls;
    controls.idle_limit = std::chrono::seconds(c.trigger == Trigger::idle ? 1 : 30);
    std::jthread switcher;
    const auto started = std::chrono::steady_clock::now();
    auto receipt = complete_provider_turn_streaming_with_descriptor(
        loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
        kLoopbackModel, kLoopbackKey, ask(), {}, [&] {
          controls.cancellation = foundation::CancellationToken();
          if (c.trigger == Trigger::cancel) controls.cancellation.cancel();
          if (c.trigger == Trigger::air_gap) {
            switcher = std::jthread([] {
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
              network::airgap::activate();  // returns once the completion has let go
            });
          }
          return controls;
        }());
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error().kind(), c.expected);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    if (switcher.joinable()) switcher.join();
    EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
  }
}

}  // namespace
}  // namespace vask::cloud_transport
