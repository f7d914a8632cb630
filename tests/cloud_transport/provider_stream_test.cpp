#include "cloud_transport/provider_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::cloud_transport {
namespace {

using provider_catalog::ProviderProtocol;

struct Read {
  TransportResult<ProviderStreamResult> result;
  std::vector<std::string> deltas;
};

// Feeds `body` in pieces of `piece` bytes, as the network would.
Read read_stream(ProviderProtocol protocol, const std::string& body, std::size_t piece = 7,
                 std::uint64_t limit = kMaxResponseBodyBytes) {
  Read read{transport_failure(CloudTransportErrorKind::ResponseUnreadable), {}};
  ProviderStreamReader reader(protocol, limit,
                              [&](std::string_view delta) { read.deltas.emplace_back(delta); });
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (auto pushed = reader.push(body.substr(at, piece)); !pushed) {
      read.result = std::unexpected(pushed.error());
      return read;
    }
  }
  read.result = reader.finish();
  return read;
}

constexpr const char* kOpenAiEnd =
    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"STOP\"}]}\n\n";

TEST(ProviderStreamTest, LineFramingVariantsGiveTheSameEvents) {
  struct Case {
    std::string name;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n", "Hi"},
      {"no space", "data:{\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n", "Hi"},
      {"two spaces keep one", "data:  {\"choices\":[{\"delta\":{\"content\":\" Hi\"}}]}\n\n",
       " Hi"},
      {"crlf", "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\r\n\r\n", "Hi"},
      {"split over data lines",
       "data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"Hi\"}}]}\n\n", "Hi"},
      {"other fields ignored",
       ": comment\nevent: x\nid: 1\nretry: 5\ndata: "
       "{\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n",
       "Hi"},
      {"done in the middle",
       "data: {\"choices\":[{\"delta\":{\"content\":\"H\"}}]}\n\ndata: [DONE]\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"i\"}}]}\n\n",
       "Hi"},
      {"array content",
       "data: "
       "{\"choices\":[{\"delta\":{\"content\":[{\"text\":\"H\"},{\"text\":\"i\"},{\"x\":1}]}}]}"
       "\n\n",
       "Hi"},
  };
  for (const Case& c : cases) {
    Read read = read_stream(ProviderProtocol::open_ai_chat_completions, c.body + kOpenAiEnd);
    ASSERT_TRUE(read.result.has_value()) << c.name << ": " << read.result.error();
    EXPECT_EQ(read.result->text, c.text) << c.name;
    EXPECT_EQ(read.result->stop_reason, "stop") << c.name;
  }
  // The last event needs no final blank line.
  Read unterminated = read_stream(ProviderProtocol::open_ai_chat_completions,
                                  "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"},"
                                  "\"finish_reason\":\"stop\"}]}");
  ASSERT_TRUE(unterminated.result.has_value());
  EXPECT_EQ(unterminated.result->text, "Hi");
}

TEST(ProviderStreamTest, UsageAndStopReasonPerShape) {
  struct Case {
    ProviderProtocol protocol;
    std::string body;
    std::string text;
    std::string thoughts;
    std::optional<std::uint64_t> input;
    std::optional<std::uint64_t> output;
    std::string stop;
  };
  const Case cases[] = {
      {ProviderProtocol::open_ai_chat_completions,
       "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"think\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"},\"finish_reason\":\"stop\"}]}\n\n"
       "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":3}}\n\n"
       "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":-1}}\n\ndata: [DONE]\n\n",
       "Hi", "think", 12, 3, "stop"},
      {ProviderProtocol::anthropic_messages,
       "event: message_start\ndata: "
       "{\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":20}}}\n\n"
       "data: "
       "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"thinking\":"
       "\"hm\"}}\n\n"
       "data: "
       "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hello\"}}"
       "\n\n"
       "data: "
       "{\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_"
       "tokens\":7}}\n\n"
       "data: {\"type\":\"message_stop\"}\n\n",
       "Hello", "hm", 20, 7, "end_turn"},
      {ProviderProtocol::google_generate_content,
       "data: "
       "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"plan\",\"thought\":true},{\"text\":"
       "\"Ans\"}]}}]}\n\n"
       "data: "
       "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"wer\"}]},\"finishReason\":\"STOP\"}],"
       "\"usageMetadata\":{\"promptTokenCount\":5,\"candidatesTokenCount\":2}}\n\n",
       "Answer", "plan", 5, 2, "stop"},
  };
  for (const Case& c : cases) {
    Read read = read_stream(c.protocol, c.body);
    ASSERT_TRUE(read.result.has_value()) << read.result.error();
    EXPECT_EQ(read.result->text, c.text);
    EXPECT_EQ(read.result->thoughts, c.thoughts);
    EXPECT_EQ(read.result->input_tokens, c.input);
    EXPECT_EQ(read.result->output_tokens, c.output);
    EXPECT_EQ(read.result->stop_reason, c.stop);
    std::string delivered;
    for (const std::string& delta : read.deltas) delivered += delta;
    EXPECT_EQ(delivered, c.text);
    EXPECT_EQ(read.result->response_bytes, c.body);
  }
}

TEST(ProviderStreamTest, StopReasonIsNormalisedOrIgnored) {
  std::optional<std::string> slot;
  EXPECT_TRUE(set_stream_stop_reason(slot, "  END_Turn \n"));
  EXPECT_EQ(slot, "end_turn");
  EXPECT_FALSE(set_stream_stop_reason(slot, std::string(65, 'a')));
  EXPECT_FALSE(set_stream_stop_reason(slot, "   "));
  EXPECT_FALSE(set_stream_stop_reason(slot,
                                      "a\x01"
                                      "b"));
  EXPECT_FALSE(set_stream_stop_reason(slot, "a\u0085b"));
  EXPECT_EQ(slot, "end_turn");
  EXPECT_TRUE(set_stream_stop_reason(slot, std::string(64, 'B')));
  EXPECT_EQ(slot, std::string(64, 'b'));
}

TEST(ProviderStreamTest, FailuresOfTheStream) {
  const std::string text_event = "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n";
  struct Case {
    std::string name;
    std::string body;
    CloudTransportErrorKind expected;
  };
  const Case cases[] = {
      {"empty data line", "data:\n\n" + std::string(kOpenAiEnd),
       CloudTransportErrorKind::ResponseNotJson},
      {"not json", "data: {oops\n\n", CloudTransportErrorKind::ResponseNotJson},
      {"not utf-8", "data: \xff\n\n", CloudTransportErrorKind::ResponseNotJson},
      {"no end signal", text_event, CloudTransportErrorKind::ResponseUnreadable},
      {"reasoning only",
       "data: {\"choices\":[{\"delta\":{\"reasoning\":\"x\"},\"finish_reason\":\"stop\"}]}\n\n",
       CloudTransportErrorKind::NoUsableResponse},
      {"white space only",
       "data: {\"choices\":[{\"delta\":{\"content\":\"  \"},\"finish_reason\":\"stop\"}]}\n\n",
       CloudTransportErrorKind::NoUsableResponse},
  };
  for (const Case& c : cases) {
    Read read = read_stream(ProviderProtocol::open_ai_chat_completions, c.body);
    ASSERT_FALSE(read.result.has_value()) << c.name;
    EXPECT_EQ(read.result.error().kind(), c.expected) << c.name;
  }
}

TEST(ProviderStreamTest, ByteBoundsCountEveryByte) {
  // Many short lines: no single line is long, yet the whole passes the bound by one byte.
  std::string body =
      "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"},\"finish_reason\":\"stop\"}]}\n\n";
  std::string exact = body + std::string(kMaxResponseBodyBytes - body.size(), '\n');
  Read at_bound = read_stream(ProviderProtocol::open_ai_chat_completions, exact, 8192);
  EXPECT_TRUE(at_bound.result.has_value());
  Read over = read_stream(ProviderProtocol::open_ai_chat_completions, exact + "\n", 8192);
  ASSERT_FALSE(over.result.has_value());
  EXPECT_EQ(over.result.error().kind(), CloudTransportErrorKind::ResponseTooLarge);

  // One line longer than the line bound fails even inside a larger stream bound.
  std::string long_line = "data: " + std::string(kMaxStreamLineBytes, 'x');
  Read line = read_stream(ProviderProtocol::open_ai_chat_completions, long_line, 8192,
                          4 * kMaxResponseBodyBytes);
  ASSERT_FALSE(line.result.has_value());
  EXPECT_EQ(line.result.error().kind(), CloudTransportErrorKind::ResponseTooLarge);

  EXPECT_EQ(stream_byte_limit(16), kMaxResponseBodyBytes);
  EXPECT_GT(stream_byte_limit(128000), stream_byte_limit(16));
}

TEST(ProviderStreamTest, CompletionEnvelopePerShape) {
  using foundation::Json;
  struct Case {
    ProviderProtocol protocol;
    Json answer;
    bool envelope;
  };
  const Case cases[] = {
      {ProviderProtocol::anthropic_messages, Json{{"content", Json::array()}}, true},
      {ProviderProtocol::anthropic_messages, Json{{"content", "x"}}, false},
      {ProviderProtocol::google_generate_content, Json{{"candidates", Json::array()}}, false},
      {ProviderProtocol::google_generate_content, Json{{"candidates", Json::array({1})}}, true},
      {ProviderProtocol::open_ai_chat_completions, Json{{"choices", Json::array()}}, false},
      {ProviderProtocol::open_ai_chat_completions, Json::array(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_completion_envelope(c.protocol, c.answer), c.envelope);
}

}  // namespace
}  // namespace vask::cloud_transport
