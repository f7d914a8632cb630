// A cloud answer envelope streamed by a loopback provider through the cloud transport's
// response-stream form, its answer text decoded piece by piece as the deltas arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "cloud_transport/response_stream_completion.hpp"
#include "foundation/json.hpp"
#include "foundation/unicode_text.hpp"
#include "support/loopback_server.hpp"
#include "turns/answers/direct_response_stream.hpp"

namespace vask::turns::answers {
namespace {

using cloud_transport::testing::chat_completion_deltas;
using cloud_transport::testing::kLoopbackKey;
using cloud_transport::testing::kLoopbackModel;
using cloud_transport::testing::loopback_descriptor;
using cloud_transport::testing::loopback_path;
using provider_catalog::ProviderProtocol;

// A line break, a quote, a backslash and a character outside the basic plane (written as a
// surrogate pair) in the envelope's text.
constexpr std::string_view kEnvelope =
    R"({"finalResponse":"Line one\nSaid \"hi\" at C:\\tmp \ud83d\ude00 done.",)"
    R"("followUpSuggestions":["Next?"]})";
constexpr std::string_view kDecoded = "Line one\nSaid \"hi\" at C:\\tmp \xF0\x9F\x98\x80 done.";

TEST(CloudAnswerStreamTest, EveryChunkingYieldsTheDecodedAnswerInValidPieces) {
  for (std::size_t size = 1; size <= 16; ++size) {
    test_support::LoopbackServer server;
    const auto protocol = ProviderProtocol::open_ai_chat_completions;
    server.serve(loopback_path(protocol, true), chat_completion_deltas(kEnvelope, size));
    cloud_transport::ProviderCompletionRequest request;
    request.messages = {{cloud_transport::CloudMessageRole::user, "Say hi"}};
    request.max_output_tokens = 200;

    DirectResponseJsonStream stream;
    std::vector<std::string> pieces;
    auto receipt = cloud_transport::complete_provider_turn_streaming_with_descriptor(
        loopback_descriptor(protocol, server.origin()), kLoopbackModel, kLoopbackKey, request,
        stream, [&](std::string_view piece) { pieces.emplace_back(piece); });

    ASSERT_TRUE(receipt.has_value()) << size << ": " << receipt.error();
    EXPECT_EQ(receipt->text, kEnvelope) << size;
    std::string joined;
    for (const std::string& piece : pieces) {
      EXPECT_TRUE(foundation::is_valid_utf8(piece)) << size;
      joined += piece;
    }
    EXPECT_EQ(joined, kDecoded) << size;
  }
}

TEST(CloudAnswerStreamTest, AStreamCutMidwayFailsAfterTheAnswerShownSoFar) {
  test_support::LoopbackServer server;
  const auto protocol = ProviderProtocol::open_ai_chat_completions;
  test_support::ScriptedReply reply = chat_completion_deltas(kEnvelope, 9);
  reply.cut_after = 3;  // 27 bytes: the answer has begun, and the cut falls inside an escape
  server.serve(loopback_path(protocol, true), reply);
  cloud_transport::ProviderCompletionRequest request;
  request.messages = {{cloud_transport::CloudMessageRole::user, "Say hi"}};
  request.max_output_tokens = 200;

  DirectResponseJsonStream stream;
  std::string shown;
  auto receipt = cloud_transport::complete_provider_turn_streaming_with_descriptor(
      loopback_descriptor(protocol, server.origin()), kLoopbackModel, kLoopbackKey, request,
      stream, [&](std::string_view piece) { shown += piece; });

  ASSERT_FALSE(receipt.has_value());
  EXPECT_EQ(receipt.error().kind(), cloud_transport::CloudTransportErrorKind::ResponseUnreadable);
  EXPECT_EQ(shown, "Line one");
}

}  // namespace
}  // namespace vask::turns::answers
