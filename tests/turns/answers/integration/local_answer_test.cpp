// The on-device worker answering a bounded answer-synthesis message list: a contract holding an
// oversized tool result and a long chat history fit a 32,768-token context, and the reasoning
// block the model writes is removed from the answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/chat_records.hpp"
#include "foundation/clock.hpp"
#include "foundation/file_digest.hpp"
#include "inference/worker.hpp"
#include "model_download/model_manifest.hpp"
#include "routing/execution_context.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "turns/answers/evidence_projections.hpp"
#include "turns/answers/model_contract.hpp"
#include "turns/answers/response_sanitising.hpp"
#include "turns/answers/synthesis_messages.hpp"

namespace vask::turns::answers {
namespace {

using inference::contracts::LocalCompletionRequest;
using test_support::FixtureVocabulary;

constexpr std::uint32_t kContextTokens = 32768;
constexpr std::uint32_t kMaxOutputTokens = 64;

// The tokens of the pieces joined; each piece is tokenized alone, so that the bigram script
// never needs one token twice.
std::vector<std::int32_t> script_of(std::initializer_list<std::string_view> pieces) {
  std::vector<std::int32_t> script;
  for (std::string_view piece : pieces) {
    const auto tokens = test_support::fixture_tokens(FixtureVocabulary::gemma4, piece);
    script.insert(script.end(), tokens.begin(), tokens.end());
  }
  return script;
}

inference::worker::GemmaWorkerConfig pinned_config(const std::filesystem::path& model) {
  const auto digest = foundation::sha256_file_hex(model);
  EXPECT_TRUE(digest.has_value());
  const std::string manifest_text =
      "{\"schemaVersion\":1,\"artifacts\":[{\"id\":\"assistant.gemma-4-e2b.q4_0\",\"fileName\":\"" +
      model.filename().string() + "\",\"sha256\":\"" + digest.value_or("") +
      "\",\"byteLength\":" + std::to_string(std::filesystem::file_size(model)) + "}]}";
  auto manifest = model_supply::read_model_manifest(manifest_text);
  EXPECT_TRUE(manifest.has_value());
  auto config =
      inference::worker::GemmaWorkerConfig::for_model_root(model.parent_path(), *manifest);
  config.requested_context_tokens = kContextTokens;
  return config;
}

std::vector<data::ChatMessageRecord> long_history() {
  std::vector<data::ChatMessageRecord> history;
  for (int i = 0; i < 24; ++i) {
    data::ChatMessageRecord message;
    message.role = i % 2 == 0 ? data::MessageRole::user : data::MessageRole::assistant;
    message.content = "Message " + std::to_string(i) + ":";
    while (message.content.size() < 20000) message.content += " total";
    history.push_back(std::move(message));
  }
  history.back().role = data::MessageRole::user;
  history.back().content = "Add up the totals in the report.";
  return history;
}

TEST(LocalAnswerTest, WorkerAnswersTheBoundedMessageListWithoutItsReasoning) {
  test_support::TempDir folder;
  test_support::ScriptedModelOptions options;
  options.script = script_of({"<think>(", "adding up", "</THINK>", "The total is 42."});
  options.context_length = kContextTokens;
  const auto model = test_support::write_scripted_model(folder.path(), "assistant.gguf", options);
  auto worker = inference::worker::GemmaWorker::start(pinned_config(model));
  ASSERT_TRUE(worker.has_value()) << worker.error().code();

  routing::TurnExecutionContext context;
  context.original_user_request = "Add up the totals in the report.";
  execution::receipts::NativeReceipt read;
  read.receipt_id = "receipt_read";
  read.capability_id = "files.read";
  read.native_result = foundation::Json{{"path", "/home/user/report.txt"},
                                        {"content", std::string(2 * 1024 * 1024, 'r')}};
  const std::vector<execution::receipts::NativeReceipt> receipts = {read};
  UnavailableEvidenceProjections projections;
  foundation::ManualClock clock{1772712000000};
  const std::string contract = model_contract({context, receipts, {}}, projections, clock);
  ASSERT_LT(contract.size(), 64u * 1024);

  const auto history = long_history();
  LocalCompletionRequest request;
  request.request_id = "turn-1";
  request.messages = synthesis_messages(contract, history, HistoryBudgetMode::context_size,
                                        kContextTokens, kMaxOutputTokens, false);
  request.max_output_tokens = kMaxOutputTokens;
  request.context_limit_tokens = kContextTokens;
  request.sampling_profile = inference::contracts::LocalCompletionSamplingProfile::deterministic;
  auto response = (*worker)->complete_streaming_scoped(std::move(request), "chat-1", nullptr);
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_LE(response->receipt.input_tokens + kMaxOutputTokens, kContextTokens);
  EXPECT_GT(response->receipt.input_tokens, 8192u);
  EXPECT_EQ(response->output_text, "<think>(adding up</THINK>The total is 42.");

  const SanitizedResponse answer = sanitize_assistant_response(response->output_text);
  EXPECT_EQ(answer.answer, "The total is 42.");
  ASSERT_EQ(answer.reasoning.size(), 1u);
  EXPECT_EQ(answer.reasoning[0].text, "(adding up");
}

}  // namespace
}  // namespace vask::turns::answers
