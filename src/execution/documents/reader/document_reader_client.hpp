// The separate reader program that parses PDF and legacy .xls files, so that a hostile file can at
// worst end that process: the bytes go to its stdin, it answers with one JSON value, under a time
// limit and an answer bound here and its own memory and CPU limits there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "execution/documents/document_extraction_error.hpp"
#include "foundation/json.hpp"

namespace vask::execution::documents {

inline constexpr std::string_view kDocumentReaderProgramName = "vask-document-reader";

struct DocumentReaderProgram {
  std::filesystem::path program;
  std::chrono::milliseconds time_limit{30'000};
  std::uint64_t max_answer_bytes = 24 * 1024 * 1024;
};

// The reader program beside the running program.
DocumentReaderProgram default_document_reader();

// Runs the reader in `mode` ("pdf" or "xls") over `bytes` and returns its answer.
// Errors (all `invalid`, fixed texts): the program could not start, stopped unexpectedly (a
// signal or an exit code other than 0), did not finish in time, answered more than
// max_answer_bytes or not one JSON object, or reported that it could not read the file.
ExtractionResult<foundation::Json> run_document_reader(const DocumentReaderProgram& reader,
                                                       std::string_view mode,
                                                       std::string_view bytes);

}  // namespace vask::execution::documents
