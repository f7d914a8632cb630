#include "turns/runtime/active_turn_response.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

struct EmittedEvent {
  std::string name;
  foundation::Json payload;
};

TEST(ActiveTurnResponse, EmitsEachNonEmptyPieceAndKeepsTheText) {
  std::vector<EmittedEvent> emitted;
  const EventEmitter emitter = [&](std::string_view name, foundation::Json payload) {
    emitted.push_back({std::string(name), std::move(payload)});
  };
  const foundation::Json provenance = {{"executionKind", "local"},
                                       {"providerId", nullptr},
                                       {"modelId", "gemma"}};
  const ActiveTurnResponse response = ActiveTurnResponse::start();
  const DeltaSink sink = response.ipc_delta_sink(emitter, "chat_1", "turn_1", provenance);

  sink("");
  ASSERT_TRUE(response.finish("", "turn_1"));
  EXPECT_FALSE(response.finish("", "turn_1")->first_delta_latency_ms);
  sink("Hello");
  sink("");
  sink(", world");

  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].name, "turn:response_delta");
  EXPECT_EQ(emitted[0].payload.dump(),
            R"({"sessionId":"chat_1","turnId":"turn_1","delta":"Hello",)"
            R"("responseModelProvenance":{"executionKind":"local","providerId":null,)"
            R"("modelId":"gemma"}})");
  EXPECT_EQ(emitted[1].payload["delta"], ", world");
  auto finished = response.finish("Hello, world", "turn_1");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->text, "Hello, world");
  EXPECT_TRUE(finished->first_delta_latency_ms);
}

TEST(ActiveTurnResponse, FinishRefusesAnyOtherFinalText) {
  const ActiveTurnResponse response = ActiveTurnResponse::start();
  response.ipc_delta_sink({}, "chat_1", "turn_1", nullptr)("answer");
  for (const char* final_text : {"answer\n", "", "answe"}) {
    auto finished = response.finish(final_text, "turn_1");
    ASSERT_FALSE(finished) << final_text;
    EXPECT_EQ(finished.error().code, "turn_response_stream_mismatch");
    EXPECT_EQ(finished.error().stage, "synthesis");
  }
}

TEST(ActiveTurnResponse, StreamMetricsRecordANullLatencyWhenNothingArrived) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  record_response_stream_metrics(*runtime, "turn_1", "local", std::nullopt);
  record_response_stream_metrics(*runtime, "turn_1", "cloud", 42);
  const auto events = root.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].fields["latencyMs"], nullptr);
  EXPECT_EQ(events[1].fields["route"], "cloud");
  EXPECT_EQ(events[1].fields["latencyMs"], 42);
}

}  // namespace
}  // namespace vask::turns::runtime
