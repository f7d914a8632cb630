#include "execution/documents/reader/document_reader_client.hpp"

#include <map>
#include <system_error>

#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::documents {
namespace {

std::unexpected<DocumentExtractionError> invalid(std::string message) {
  return extraction_failure(DocumentExtractionError::invalid(std::move(message)));
}

// The reader's error codes and the sentences they stand for; an unknown code gets the last.
std::string reader_error_message(std::string_view code) {
  static const std::map<std::string_view, std::string_view> kMessages = {
      {"pdf_unreadable", "PDF could not be loaded"},
      {"pdf_locked", "PDF is encrypted"},
      {"pdf_text_unreadable", "PDF text could not be extracted"},
      {"xls_unreadable", "workbook could not be opened"},
      {"xls_sheet_unreadable", "workbook sheet could not be read"},
  };
  const auto found = kMessages.find(code);
  return std::string(found == kMessages.end() ? "document reader failed" : found->second);
}

}  // namespace

DocumentReaderProgram default_document_reader() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  DocumentReaderProgram reader;
  reader.program = self.parent_path() / kDocumentReaderProgramName;
  return reader;
}

ExtractionResult<foundation::Json> run_document_reader(const DocumentReaderProgram& reader,
                                                       std::string_view mode,
                                                       std::string_view bytes) {
  foundation::ChildProcessOptions options;
  options.command.program = reader.program.string();
  options.command.arguments = {std::string(mode)};
  options.command.inherit_environment = false;
  options.standard_input = std::string(bytes);
  options.time_limit = reader.time_limit;
  options.max_output_bytes = reader.max_answer_bytes;
  auto outcome = foundation::run_child_process(options);
  if (!outcome) return invalid("document reader could not be started");
  if (outcome->timed_out) return invalid("document reader did not finish in time");
  if (!outcome->status.succeeded()) return invalid("document reader stopped unexpectedly");
  if (outcome->standard_output_truncated) return invalid("document reader answer is too large");
  foundation::JsonReadLimits limits;
  limits.max_bytes = reader.max_answer_bytes;
  limits.max_depth = 8;
  auto answer = foundation::read_json(outcome->standard_output, limits);
  if (!answer || !answer->is_object()) return invalid("document reader answer is malformed");
  if (const auto error = answer->find("error"); error != answer->end()) {
    return invalid(reader_error_message(error->is_string() ? error->get_ref<const std::string&>()
                                                           : std::string()));
  }
  return std::move(*answer);
}

}  // namespace vask::execution::documents
