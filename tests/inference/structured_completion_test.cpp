// Grammar-constrained completions on a random-weight model: every answer either parses and fits
// its schema or ends with the structured-output termination error, never anything else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "inference/structured_output.hpp"
#include "inference/worker.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::inference::worker {
namespace {

using contracts::LocalChatRole;
using foundation::Json;

std::unique_ptr<GemmaWorker> start_registered(const std::filesystem::path& model) {
  model_registry::LocalModelBinding binding{"local_model_random", "llama", model,
                                            *foundation::sha256_file_hex(model), false};
  auto config = GemmaWorkerConfig::for_registered_model(binding, "Gemma 4");
  if (!config) return nullptr;
  config->requested_context_tokens = 4096;
  auto worker = GemmaWorker::start(*config);
  return worker ? std::move(*worker) : nullptr;
}

contracts::LocalCompletionRequest structured_request(const std::string& id, const std::string& schema) {
  auto projection = project_json_schema_for_local_grammar(schema);
  EXPECT_TRUE(projection.has_value());
  contracts::LocalCompletionRequest request;
  request.request_id = id;
  request.messages = {{LocalChatRole::user, "Answer in JSON."}};
  request.json_schema = projection->projected_schema;
  request.authoritative_json_schema_sha256 = foundation::sha256_hex(schema);
  request.grammar_projection = projection->diagnostics();
  request.max_output_tokens = 48;
  request.context_limit_tokens = 4096;
  request.sampling_profile = contracts::LocalCompletionSamplingProfile::natural;
  return request;
}

bool is_small_string(const Json& v, std::size_t max) {
  return v.is_string() && v.get_ref<const std::string&>().size() <= max * 4;
}

TEST(StructuredCompletion, OutputsParseAndFitOrTerminateWithTheTerminationError) {
  test_support::TempDir folder;
  test_support::RandomModelOptions options;
  options.seed = 7;
  auto worker = start_registered(
      test_support::write_random_model(folder.path(), "random.gguf", options));
  ASSERT_TRUE(worker);

  struct Case {
    std::string name;
    std::string schema;
    std::function<bool(const Json&)> fits;
  };
  const std::vector<Case> cases = {
      {"bool", R"({"type":"boolean"})", [](const Json& v) { return v.is_boolean(); }},
      {"enum", R"({"enum":["red","green","blue"]})",
       [](const Json& v) { return v == "red" || v == "green" || v == "blue"; }},
      {"integer", R"({"type":"integer","minimum":0,"maximum":99})",
       [](const Json& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 99; }},
      {"bounded string", R"({"type":"string","maxLength":8})",
       [](const Json& v) { return is_small_string(v, 8); }},
      {"array", R"({"type":"array","items":{"type":"integer"},"maxItems":3,"uniqueItems":true})",
       [](const Json& v) { return v.is_array() && v.size() <= 3; }},
      {"nested object",
       R"({"type":"object","properties":{"a":{"type":"object","properties":{"b":{"type":"boolean"}},"required":["b"],"additionalProperties":false}},"required":["a"],"additionalProperties":false})",
       [](const Json& v) { return v.is_object() && v.contains("a") && v["a"].contains("b") && v["a"]["b"].is_boolean(); }},
      {"anyOf", R"({"anyOf":[{"type":"integer"},{"type":"null"}]})",
       [](const Json& v) { return v.is_null() || v.is_number_integer(); }},
  };
  int parsed = 0;
  for (const Case& c : cases) {
    for (int seed = 0; seed < 3; ++seed) {
      SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
      auto response = worker->complete_streaming_scoped(
          structured_request("structured-" + std::to_string(seed), c.schema), std::nullopt, nullptr);
      if (response) {
        auto value = foundation::read_json(foundation::trim_white_space(response->output_text));
        ASSERT_TRUE(value.has_value()) << response->output_text;
        EXPECT_TRUE(c.fits(*value)) << response->output_text;
        ASSERT_TRUE(response->receipt.structured_output.has_value());
        EXPECT_TRUE(response->receipt.structured_output->emitted_gbnf_sha256.has_value());
        EXPECT_GT(response->receipt.structured_output->grammar_bytes, 0U);
        ++parsed;
      } else {
        const std::string code = response.error().code();
        EXPECT_TRUE(code == kInvalidTerminalJson || code == kOutputLimitReached) << code;
        ASSERT_TRUE(response.error().termination().has_value());
        EXPECT_TRUE(response.error().structured_output_termination_fields().has_value());
      }
    }
  }
  EXPECT_GT(parsed, 0);
}

// Under a grammar the answer is JSON whatever its strings hold: turn-marker text inside a string
// neither ends nor hides the answer. A one-value enum makes any model write exactly that string.
TEST(StructuredCompletion, MarkerTextInsideAStringDoesNotCutTheAnswer) {
  test_support::TempDir folder;
  auto worker =
      start_registered(test_support::write_random_model(folder.path(), "random.gguf", {}));
  ASSERT_TRUE(worker);
  for (const std::string note :
       {"a<end_of_turn>b", "a<turn|>b", "<end_of_turn> and <turn|>", "x<|channel>y<channel|>z"}) {
    SCOPED_TRACE(note);
    const std::string answer = "\"" + note + "\"";
    auto request = structured_request("marker", "{\"enum\":[" + answer + "]}");
    request.sampling_profile = contracts::LocalCompletionSamplingProfile::deterministic;
    std::string streamed;
    auto response = worker->complete_streaming_scoped(
        std::move(request), std::nullopt, [&](std::string_view delta) { streamed += delta; });
    ASSERT_TRUE(response.has_value()) << response.error().code();
    EXPECT_EQ(foundation::trim_white_space(response->output_text), answer);
    EXPECT_EQ(streamed, response->output_text);
    EXPECT_EQ(response->receipt.stop_reason, contracts::CompletionStopReason::end_of_generation);
  }
}

TEST(StructuredCompletion, RefusedSchemasFailBeforeGeneration) {
  test_support::TempDir folder;
  auto worker = start_registered(test_support::write_random_model(folder.path(), "random.gguf", {}));
  ASSERT_TRUE(worker);
  struct Case {
    std::string schema;
    std::string code;
  };
  const std::vector<Case> cases = {
      {R"({"type":"string","maxLength":2000})", "local_completion_structured_output_incompatible"},
      {R"({"$ref":"#/definitions/absent"})", "local_completion_grammar_initialization_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    contracts::LocalCompletionRequest request;
    request.request_id = "refused";
    request.messages = {{LocalChatRole::user, "JSON please"}};
    request.json_schema = c.schema;
    request.authoritative_json_schema_sha256 = foundation::sha256_hex(c.schema);
    request.context_limit_tokens = 4096;
    auto response = worker->complete_streaming_scoped(std::move(request), std::nullopt, nullptr);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().code(), c.code);
    EXPECT_EQ(response.error().message().find(c.schema), std::string::npos);
  }
  EXPECT_EQ(worker->health().restart_count, 0U);
}

TEST(RestartBudget, ContainedFaultsRestartTwiceThenTheWorkerEnds) {
  test_support::TempDir folder;
  auto worker = start_registered(test_support::write_random_model(folder.path(), "random.gguf", {}));
  ASSERT_TRUE(worker);
  contracts::LocalCompletionRequest base;
  base.request_id = "fault";
  base.messages = {{LocalChatRole::user, "hello"}};
  base.context_limit_tokens = 4096;
  base.max_output_tokens = 8;
  DeltaCallback throwing = [](std::string_view) { throw std::runtime_error("callback fault"); };
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    auto response = worker->complete_streaming_scoped(base, std::nullopt, throwing);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().code(), "local_completion_worker_panicked");
  }
  auto after = worker->complete_streaming_scoped(base, std::nullopt, nullptr);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().code(), "local_completion_worker_unavailable");
  EXPECT_EQ(worker->health().phase, WorkerPhase::stopped);
}

}  // namespace
}  // namespace vask::inference::worker
