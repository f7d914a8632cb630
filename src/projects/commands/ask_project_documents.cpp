#include "projects/commands/ask_project_documents.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "data/commands/data_command_frame.hpp"
#include "data/store/projects/project_document_search.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/runtime/local_completion.hpp"

namespace vask::projects::commands {

namespace {

using data::NativeDataError;
using Answered = std::expected<ProjectDocumentAnswerResult, NativeDataError>;

constexpr std::size_t kOperationIdMaxBytes = 160;
constexpr std::size_t kQuestionMaxBytes = 1000;
constexpr std::uint32_t kContextLimitMin = 4096;
constexpr std::uint32_t kContextLimitMax = 32768;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

std::expected<void, NativeDataError> validate_operation_id(std::string_view operation_id) {
  const std::string_view trimmed = foundation::trim_white_space(operation_id);
  if (trimmed.empty() || trimmed.size() > kOperationIdMaxBytes ||
      foundation::has_control_character(trimmed)) {
    return std::unexpected(NativeDataError::make(
        "project_document_answer_operation_invalid",
        "the document answer operation identity is invalid"));
  }
  return {};
}

std::uint32_t answer_output_tokens(std::size_t passages) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(384 + 128 * passages, 8192));
}

std::uint32_t answer_context_limit(std::uint32_t local_context_tokens) {
  return std::clamp(local_context_tokens, kContextLimitMin, kContextLimitMax);
}

Answered ask_project_documents(const data::store::DataStore& store,
                               turns::runtime::TurnRuntime& runtime,
                               const AskProjectDocumentsRequest& request) {
  if (auto valid = validate_operation_id(request.operation_id); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const std::string_view question = foundation::trim_white_space(request.question);
  if (question.empty() || question.size() > kQuestionMaxBytes ||
      question.find('\0') != std::string_view::npos) {
    return std::unexpected(
        NativeDataError::make(execution::documents::qa::kProjectDocumentQuestionInvalid,
                              execution::documents::qa::kProjectDocumentQuestionInvalidMessage));
  }
  const auto total_start = std::chrono::steady_clock::now();
  const auto search_start = std::chrono::steady_clock::now();
  auto searched = data::store::search_project_documents(store, request.project_id,
                                                        request.question, search_start);
  if (!searched) return std::unexpected(std::move(searched.error()));
  const std::vector<ProjectDocumentCitation>& offered = searched->citations;
  if (offered.empty()) {
    return std::unexpected(
        NativeDataError::make("project_document_answer_no_sources",
                              "no relevant source passages were found in this project"));
  }
  std::vector<std::string> ids;
  for (const ProjectDocumentCitation& passage : offered) ids.push_back(passage.citation_id);
  const std::uint32_t context_limit = answer_context_limit(
      system_hardware::collect_system_hardware_profile().local_budgets.context_tokens);
  const std::string request_id =
      "project_document_answer_" + foundation::sha256_hex(request.operation_id).substr(0, 32);

  auto completed = turns::runtime::complete_local_product(
      runtime, request_id, answer_messages(request.question, offered),
      context_capacity::LocalInferencePhase::answer_synthesis,
      answer_output_tokens(offered.size()), context_limit, answer_schema(ids),
      std::string(kProjectDocumentAnswerContract));
  if (!completed) {
    return std::unexpected(NativeDataError::make(
        "project_document_answer_model_failed",
        completed.error().code + ": " + completed.error().diagnostic));
  }
  auto raw = parse_raw_answer(completed->output_text);
  if (!raw) {
    runtime.record_project_document_answer_validation("json_invalid", 0, offered.size(),
                                                      std::nullopt);
    return std::unexpected(NativeDataError::make(kProjectDocumentAnswerInvalid,
                                                 kProjectDocumentAnswerInvalidDiagnostic));
  }
  auto claims = validate_claims(*raw, offered);
  if (!claims) {
    runtime.record_project_document_answer_validation("citations_invalid", raw->claims.size(),
                                                      offered.size(), claims.error().code);
    return std::unexpected(std::move(claims.error()));
  }
  auto evidence = verify_document_citations(*claims);
  if (!evidence) {
    runtime.record_project_document_answer_validation("citation_identity_failed", claims->size(),
                                                      offered.size(), evidence.error().code);
    return std::unexpected(std::move(evidence.error()));
  }
  runtime.record_project_document_answer_validation("sources_verified", claims->size(),
                                                    offered.size(), std::nullopt);

  std::set<std::string_view> cited;
  for (const ProjectDocumentAnswerClaim& claim : *claims) {
    for (const ProjectDocumentCitation& citation : claim.citations) {
      cited.insert(citation.citation_id);
    }
  }
  ProjectDocumentAnswerResult result;
  for (const ProjectDocumentCitation& passage : offered) {
    if (cited.contains(passage.citation_id)) result.sources_cited.push_back(passage);
  }
  result.project_id = request.project_id;
  result.question = std::string(question);
  result.claims = std::move(*claims);
  result.retrieval_elapsed_ms = searched->retrieval_elapsed_ms;
  result.total_elapsed_ms = elapsed_ms(total_start);
  result.content_model_receipt = std::move(completed->receipt);
  result.semantic_evidence = std::move(*evidence);
  result.result_sha256 = answer_result_digest(result);
  return result;
}

foundation::Status register_project_document_commands(desktop::CommandTable& commands) {
  using data::store::DataStore;
  using turns::runtime::TurnRuntime;
  return commands.add(
      desktop::command("ask_project_documents", desktop::Execution::asynchronous)
          .with(desktop::managed<DataStore>(data::commands::kStoreState))
          .with(desktop::managed<TurnRuntime>("runtime"))
          .with(data::commands::request_argument<AskProjectDocumentsRequest>())
          .runs([](const desktop::Invocation& call, DataStore& store, TurnRuntime&,
                   AskProjectDocumentsRequest request) -> desktop::Answer {
            std::shared_ptr<TurnRuntime> runtime = call.app.state<TurnRuntime>();
            return data::commands::answer(data::commands::run_blocking_or(
                call.app,
                [clone = store, runtime = std::move(runtime), request = std::move(request)] {
                  return ask_project_documents(clone, *runtime, request);
                },
                NativeDataError::make("project_document_answer_worker_failed",
                                      "the local document answer worker stopped unexpectedly")));
          }));
}

}  // namespace vask::projects::commands
