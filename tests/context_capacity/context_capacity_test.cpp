#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "context_capacity/local_context_capacity.hpp"
#include "context_capacity/turn_token_budget.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::context_capacity {
namespace {

using foundation::Json;

TEST(LocalContextCapacity, ResolvesFromMemoryAndRequest) {
  struct Case {
    std::uint64_t gb;
    bool readable;
    std::optional<std::uint32_t> requested;
    std::uint32_t qualified, effective, tool, answer, structured;
    std::optional<std::string> reason;
  };
  const std::string preflight(kContextCapacityPreflight);
  const std::string unqualified(kRequestedContextUnqualified);
  const std::vector<Case> cases = {
      {16, true, std::nullopt, 32768, 32768, 2048, 4096, 8192, std::nullopt},
      {12, true, std::nullopt, 32768, 32768, 2048, 4096, 8192, std::nullopt},
      {11, true, std::nullopt, 16384, 16384, 2048, 4096, 8192, preflight},
      {10, true, std::nullopt, 16384, 16384, 2048, 4096, 8192, preflight},
      {9, true, std::nullopt, 12288, 12288, 2048, 4096, 8192, preflight},
      {8, true, std::nullopt, 8192, 8192, 2048, 2048, 4096, preflight},
      {7, true, std::nullopt, 4096, 4096, 1024, 1024, 2048, preflight},
      {0, true, std::nullopt, 4096, 4096, 1024, 1024, 2048, preflight},
      {64, false, std::nullopt, 4096, 4096, 1024, 1024, 2048, preflight},
      {16, true, 2048, 32768, 4096, 1024, 1024, 2048, std::nullopt},
      {16, true, 5000, 32768, 5000, 2048, 2048, 3720, std::nullopt},
      {16, true, 9000, 32768, 9000, 2048, 4096, 7720, std::nullopt},
      {64, true, 65536, 32768, 32768, 2048, 4096, 8192, unqualified},
      {8, true, 8192, 8192, 8192, 2048, 2048, 4096, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gb << " GiB, request " << c.requested.value_or(0));
    const auto capacity = LocalContextCapacity::resolve(c.gb, c.readable, c.requested);
    EXPECT_EQ(capacity.hardware_qualified_context_tokens, c.qualified);
    EXPECT_EQ(capacity.effective_context_tokens, c.effective);
    EXPECT_EQ(capacity.default_tool_output_tokens, c.tool);
    EXPECT_EQ(capacity.default_answer_output_tokens, c.answer);
    EXPECT_EQ(capacity.default_structured_text_output_tokens, c.structured);
    EXPECT_EQ(capacity.fallback_reason_code, c.reason);
    EXPECT_EQ(capacity.requested_context_tokens, c.requested);
    EXPECT_EQ(capacity.observed_physical_memory_gb, c.gb);
  }
}

TEST(LocalContextCapacity, PreflightFallbackLowersButNeverRaises) {
  struct Case {
    std::uint64_t gb;
    std::uint32_t fallback;
    std::uint32_t effective, tool, answer, structured;
    std::optional<std::string> reason;
  };
  const std::string fallback(kContextCapacityFallback);
  const std::vector<Case> cases = {
      {16, 12288, 12288, 2048, 4096, 8192, fallback},
      {16, 40000, 32768, 2048, 4096, 8192, std::nullopt},
      {8, 1000, 4096, 1024, 1024, 2048, fallback},
      {4, 4096, 4096, 1024, 1024, 2048, std::string(kContextCapacityPreflight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fallback);
    auto lowered =
        LocalContextCapacity::resolve(c.gb, true, std::nullopt).with_preflight_fallback(c.fallback);
    EXPECT_EQ(lowered.effective_context_tokens, c.effective);
    EXPECT_EQ(lowered.default_tool_output_tokens, c.tool);
    EXPECT_EQ(lowered.default_answer_output_tokens, c.answer);
    EXPECT_EQ(lowered.default_structured_text_output_tokens, c.structured);
    EXPECT_EQ(lowered.fallback_reason_code, c.reason);
    EXPECT_EQ(lowered.hardware_qualified_context_tokens,
              LocalContextCapacity::resolve(c.gb, true, std::nullopt)
                  .hardware_qualified_context_tokens);
  }
}

TEST(TurnTokenBudget, FitsExactlyAtCapacityAndSaturates) {
  struct Case {
    std::uint32_t capacity;
    std::uint64_t input;
    std::uint32_t output;
    std::uint32_t expected_input, headroom;
    TokenBudgetDisposition disposition;
  };
  using enum TokenBudgetDisposition;
  const std::vector<Case> cases = {
      {4096, 3000, 840, 3000, 0, fits},
      {4096, 3001, 840, 3001, 0, local_capacity_error},
      {8192, 1000, 256, 1000, 6680, fits},
      {4096, 5000000000ULL, 1, 4294967295U, 0, local_capacity_error},
      {4294967295U, 4294967000ULL, 1000, 4294967000U, 0, fits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto budget = TurnTokenBudget::preflight(LocalInferencePhase::answer_synthesis,
                                                   c.capacity, c.input, c.output, {}, 0);
    EXPECT_EQ(budget.exact_input_tokens, c.expected_input);
    EXPECT_EQ(budget.remaining_headroom_tokens, c.headroom);
    EXPECT_EQ(budget.disposition, c.disposition);
  }
}

TEST(TurnTokenBudget, ConstructorsFillRouteAndByteSizes) {
  const MessageByteSizes bytes{10, 20, 5, 15};
  const auto local = TurnTokenBudget::preflight(LocalInferencePhase::answer_synthesis, 8192, 100,
                                                256, bytes, 77);
  EXPECT_EQ(local.route, "local.answer_synthesis");
  EXPECT_EQ(local.contract_bytes, 10U);
  EXPECT_EQ(local.system_message_bytes, 10U);
  EXPECT_EQ(local.conversation_message_bytes, 20U);
  EXPECT_EQ(local.history_message_bytes, 5U);
  EXPECT_EQ(local.current_request_bytes, 15U);
  EXPECT_EQ(local.json_schema_bytes, 77U);
  EXPECT_EQ(local.component_attribution, TurnTokenComponentAttribution{});

  const auto cloud = TurnTokenBudget::observed_provider_usage(
      LocalInferencePhase::tool_proposal, "openai", 128000, 100, 256, bytes);
  EXPECT_EQ(cloud.route, "cloud.openai");
  EXPECT_EQ(cloud.json_schema_bytes, 0U);
}

TEST(TurnTokenBudget, ActivityFieldsCarryCountsAndDigestsInOrder) {
  auto budget = TurnTokenBudget::preflight(LocalInferencePhase::tool_proposal, 8192, 100, 256,
                                           {1, 2, 3, 4}, 5);
  budget.component_attribution.task_tokens = 42;
  budget.component_attribution.task_sha256 = std::string(64, 'a');
  EXPECT_EQ(
      foundation::write_compact_json(budget.privacy_safe_activity_fields()),
      "{\"schemaVersion\":2,\"phase\":\"tool_proposal\",\"route\":\"local.tool_proposal\","
      "\"contextCapacityUnits\":8192,\"exactInputUnits\":100,\"outputReservationUnits\":256,"
      "\"protocolReserveUnits\":256,\"remainingHeadroomUnits\":7580,\"systemBytes\":1,"
      "\"conversationBytes\":2,\"historyBytes\":3,\"requestBytes\":4,\"evidenceBytes\":0,"
      "\"attachmentBytes\":0,\"toolResultBytes\":0,\"contractBytes\":1,\"schemaBytes\":5,"
      "\"disposition\":\"fits\",\"componentAttribution\":{\"schemaVersion\":1,"
      "\"countsAreStandaloneNonAdditive\":true,\"contractUnits\":null,\"taskUnits\":42,"
      "\"originalRequestUnits\":null,\"evidenceUnits\":null,\"toolResultUnits\":null,"
      "\"schemaUnits\":null,\"originalRequestBytes\":0,\"evidenceBytes\":0,"
      "\"toolResultBytes\":0,\"contractDigest\":null,\"taskDigest\":\"" +
          std::string(64, 'a') +
          "\",\"originalRequestDigest\":null,\"evidenceDigest\":null,"
          "\"toolResultDigest\":null,\"schemaDigest\":null}}");
}

template <class T>
foundation::Result<T> read_text(std::string_view text) {
  auto json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return foundation::read_json_value<T>(*json);
}

TEST(ContextCapacityJson, WritesNullsAndReadsBack) {
  auto capacity = LocalContextCapacity::resolve(16, true, std::nullopt);
  const std::string text = foundation::write_compact_json(foundation::write_json_value(capacity));
  EXPECT_EQ(text,
            "{\"schemaVersion\":1,\"modelMaxContextTokens\":131072,\"modelSha256\":null,"
            "\"backendMaxContextTokens\":32768,\"observedPhysicalMemoryGb\":16,"
            "\"physicalMemoryAvailable\":true,\"accelerationAvailable\":null,"
            "\"hardwareQualifiedContextTokens\":32768,\"requestedContextTokens\":null,"
            "\"effectiveContextTokens\":32768,\"defaultToolOutputTokens\":2048,"
            "\"defaultAnswerOutputTokens\":4096,\"defaultStructuredTextOutputTokens\":8192,"
            "\"fallbackReasonCode\":null}");
  EXPECT_EQ(read_text<LocalContextCapacity>(text), capacity);

  auto budget = TurnTokenBudget::preflight(LocalInferencePhase::vision_synthesis, 4096, 3001,
                                           840, {1, 2, 3, 4}, 9);
  budget.component_attribution.json_schema_sha256 = std::string(64, 'f');
  const Json written = foundation::write_json_value(budget);
  EXPECT_EQ(foundation::read_json_value<TurnTokenBudget>(written), budget);
}

TEST(ContextCapacityJson, ReaderRules) {
  const auto capacity = foundation::write_json_value(LocalContextCapacity::resolve(8, true, 8192));
  Json without_optionals = capacity;
  for (const char* key :
       {"modelSha256", "accelerationAvailable", "requestedContextTokens", "fallbackReasonCode"}) {
    without_optionals.erase(key);
  }
  auto read = foundation::read_json_value<LocalContextCapacity>(without_optionals);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->requested_context_tokens.has_value());
  Json without_effective = capacity;
  without_effective.erase("effectiveContextTokens");
  EXPECT_FALSE(foundation::read_json_value<LocalContextCapacity>(without_effective).has_value());

  const Json budget = foundation::write_json_value(
      TurnTokenBudget::preflight(LocalInferencePhase::answer_synthesis, 4096, 1, 1, {}, 0));
  Json no_attribution = budget;
  no_attribution.erase("componentAttribution");
  no_attribution["someFutureKey"] = 1;
  auto budget_read = foundation::read_json_value<TurnTokenBudget>(no_attribution);
  ASSERT_TRUE(budget_read.has_value());
  EXPECT_EQ(budget_read->component_attribution, TurnTokenComponentAttribution{});
  Json no_disposition = budget;
  no_disposition.erase("disposition");
  EXPECT_FALSE(foundation::read_json_value<TurnTokenBudget>(no_disposition).has_value());
  Json capital_disposition = budget;
  capital_disposition["disposition"] = "Fits";
  EXPECT_FALSE(foundation::read_json_value<TurnTokenBudget>(capital_disposition).has_value());
  Json too_wide = budget;
  too_wide["exactInputTokens"] = 4294967296ULL;
  EXPECT_FALSE(foundation::read_json_value<TurnTokenBudget>(too_wide).has_value());
}

}  // namespace
}  // namespace vask::context_capacity
