#include "cloud_transport/connection_test.hpp"

#include <gtest/gtest.h>

#include "cloud_transport/loopback_provider.hpp"
#include "cloud_transport/provider_stream.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "support/loopback_server.hpp"

namespace vask::cloud_transport {
namespace {

using provider_catalog::ProviderProtocol;
using test_support::LoopbackServer;
using test_support::ScriptedReply;
using testing::kLoopbackKey;
using testing::kLoopbackModel;
using testing::loopback_descriptor;
using testing::loopback_path;

ScriptedReply whole(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.pieces = {std::move(body)};
  return reply;
}

TEST(ConnectionTestTest, PassedTestsGiveAReceiptOverTheExactBytes) {
  struct Case {
    ProviderProtocol protocol;
    std::string expected_body;
    std::string answer;
  };
  const Case cases[] = {
      {ProviderProtocol::open_ai_chat_completions,
       R"({"model":"model-a","messages":[{"role":"user","content":"Confirm that this API connection is working."}]})",
       R"({"choices":[{"message":{"content":"ok"}}]})"},
      {ProviderProtocol::anthropic_messages,
       R"({"model":"model-a","max_tokens":16,"messages":[{"role":"user","content":"Confirm that this API connection is working."}]})",
       R"({"content":[]})"},
      {ProviderProtocol::google_generate_content,
       R"({"contents":[{"parts":[{"text":"Confirm that this API connection is working."}]}]})",
       R"({"candidates":[{}]})"},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve(loopback_path(c.protocol, false), whole(200, c.answer));
    auto receipt = test_provider_connection_with_descriptor(
        loopback_descriptor(c.protocol, server.origin()), kLoopbackModel, kLoopbackKey);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests().at(0).body, c.expected_body);
    EXPECT_EQ(receipt->request_digest, foundation::sha256_hex(c.expected_body));
    EXPECT_EQ(receipt->response_digest, foundation::sha256_hex(c.answer));
    EXPECT_EQ(receipt->provider_id, "loopback");
    EXPECT_EQ(receipt->model_id, kLoopbackModel);
    EXPECT_EQ(receipt->status, "verified");
    EXPECT_LE(receipt->started_at_unix_ms, receipt->finished_at_unix_ms);
    const credentials::ConnectionReceiptSummary summary = receipt_summary(*receipt);
    EXPECT_EQ(summary.status, "verified");
    EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
  }
}

TEST(ConnectionTestTest, FailedTestsGiveTheirError) {
  const std::string choices = R"({"choices":[{}]})";
  // Pads a JSON object with spaces to exactly `bytes` bytes.
  auto padded = [&](std::size_t bytes) {
    return choices + std::string(bytes - choices.size(), ' ');
  };
  ScriptedReply declared = whole(200, choices);
  declared.declared_length = kMaxResponseBodyBytes + 1;
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::optional<CloudTransportErrorKind> expected;  // nothing: the test passes
    std::uint16_t status;
  };
  const Case cases[] = {
      {"exactly 1 MiB", whole(200, padded(kMaxResponseBodyBytes)), std::nullopt, 0},
      {"one byte more", whole(200, padded(kMaxResponseBodyBytes + 1)),
       CloudTransportErrorKind::ResponseTooLarge, 0},
      {"declared too long", declared, CloudTransportErrorKind::ResponseTooLarge, 0},
      {"redirect", whole(301, "moved"), CloudTransportErrorKind::ProviderRejected, 301},
      {"unauthorised", whole(401, "nope"), CloudTransportErrorKind::ProviderRejected, 401},
      {"not json", whole(200, "ok"), CloudTransportErrorKind::ResponseNotJson, 0},
      {"empty choices", whole(200, R"({"choices":[]})"), CloudTransportErrorKind::NoUsableResponse,
       0},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, false), c.reply);
    auto receipt = test_provider_connection_with_descriptor(
        loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
        kLoopbackModel, kLoopbackKey);
    EXPECT_EQ(server.request_count(), 1u) << c.name;
    if (!c.expected) {
      EXPECT_TRUE(receipt.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(receipt.has_value()) << c.name;
    EXPECT_EQ(receipt.error().kind(), *c.expected) << c.name;
    EXPECT_EQ(receipt.error().status(), c.status) << c.name;
  }
}

TEST(ConnectionTestTest, NothingIsSentForAnUnknownModelOrInAirGapMode) {
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, false),
               whole(200, R"({"choices":[{}]})"));
  const auto descriptor =
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin());

  auto unknown = test_provider_connection_with_descriptor(descriptor, "MODEL-A", kLoopbackKey);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "model identifier is not available for this provider");

  auto short_key =
      test_provider_connection_with_descriptor(descriptor, kLoopbackModel, "sk-0123456789ab");
  ASSERT_FALSE(short_key.has_value());
  EXPECT_EQ(short_key.error().kind(), CloudTransportErrorKind::ApiKeyHeaderInvalid);

  network::airgap::activate();
  auto gated = test_provider_connection_with_descriptor(descriptor, "MODEL-A", kLoopbackKey);
  network::airgap::deactivate();
  ASSERT_FALSE(gated.has_value());
  EXPECT_EQ(gated.error().kind(), CloudTransportErrorKind::AirGapActive);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(ConnectionTestTest, ACancelledTestOrAnUntrustedServerGetsNoRequest) {
  const ScriptedReply answer = whole(200, R"({"choices":[{}]})");
  LoopbackServer server;
  server.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, false), answer);
  foundation::CancellationToken cancelled;
  cancelled.cancel();
  auto stopped = test_provider_connection_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, server.origin()),
      kLoopbackModel, kLoopbackKey, cancelled);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind(), CloudTransportErrorKind::Cancelled);
  EXPECT_EQ(server.connection_count(), 0u);
  EXPECT_EQ(server.request_count(), 0u);

  LoopbackServer untrusted(test_support::LoopbackScheme::https_self_signed);
  untrusted.serve(loopback_path(ProviderProtocol::open_ai_chat_completions, false), answer);
  auto refused = test_provider_connection_with_descriptor(
      loopback_descriptor(ProviderProtocol::open_ai_chat_completions, untrusted.origin()),
      kLoopbackModel, kLoopbackKey);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), CloudTransportErrorKind::OriginUnreachable);
  EXPECT_EQ(untrusted.connection_count(), 1u);
  EXPECT_EQ(untrusted.request_count(), 0u);
}

TEST(ConnectionTestTest, ReceiptIsWrittenInItsMemberOrder) {
  ProviderConnectionReceipt receipt;
  receipt.provider_id = "openai";
  receipt.model_id = "gpt-5.4";
  receipt.request_digest = "r";
  receipt.response_digest = "s";
  receipt.started_at_unix_ms = 1;
  receipt.finished_at_unix_ms = 2;
  EXPECT_EQ(
      foundation::write_compact_json(foundation::write_json_value(receipt)),
      R"({"schemaVersion":1,"providerId":"openai","modelId":"gpt-5.4","status":"verified",)"
      R"("requestDigest":"r","responseDigest":"s","startedAtUnixMs":1,"finishedAtUnixMs":2})");
}

}  // namespace
}  // namespace vask::cloud_transport
