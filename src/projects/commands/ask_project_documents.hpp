// The question command over a project's documents: retrieves passages with the project search,
// asks the on-device content model for claims that cite them, validates and re-verifies the
// answer, logs the validation stage and answers a ProjectDocumentAnswerResult. Nothing is stored;
// asking again with the same operation id runs the whole job again.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "desktop/command_table.hpp"
#include "foundation/error.hpp"
#include "foundation/record.hpp"
#include "projects/commands/cited_answer.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::projects::commands {

inline constexpr std::array<std::string_view, 1> kProjectDocumentCommandNames = {
    "ask_project_documents"};

inline constexpr std::string_view kProjectDocumentAnswerContract =
    "vask.project_document_answer.v1";

struct AskProjectDocumentsRequest {
  std::string operation_id;
  std::string project_id;
  std::string question;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AskProjectDocumentsRequest;
    return closed_record("AskProjectDocumentsRequest", required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"),
                         required(&T::question, "question"));
  }
};

// Errors: "project_document_answer_operation_invalid" unless the trimmed id is 1 to 160 bytes
// without control characters.
std::expected<void, data::NativeDataError> validate_operation_id(std::string_view operation_id);

// 384 + 128 per offered passage, at most 8192.
std::uint32_t answer_output_tokens(std::size_t passages);

// The hardware's local context budget within 4096 and 32768.
std::uint32_t answer_context_limit(std::uint32_t local_context_tokens);

// The whole job, on the calling thread. Errors: the operation id's; "project_document_question_
// invalid"; the store's and the search's; "project_document_answer_no_sources";
// "project_document_answer_model_failed" ("<code>: <diagnostic>" of the turn error);
// "project_document_answer_invalid" (the stage logged first).
std::expected<ProjectDocumentAnswerResult, data::NativeDataError> ask_project_documents(
    const data::store::DataStore& store, turns::runtime::TurnRuntime& runtime,
    const AskProjectDocumentsRequest& request);

// Adds ask_project_documents (`request`; managed "store" and "runtime"), whose job runs on the
// blocking pool; a job that does not complete is "project_document_answer_worker_failed".
// Errors: the table's "command_exists".
foundation::Status register_project_document_commands(desktop::CommandTable& commands);

}  // namespace vask::projects::commands
