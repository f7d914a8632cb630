// The executor of both Office deliverables: compiles the document or workbook described by the
// resolved arguments, creates the file exactly once (0600, never overwriting), proves by reading
// it back that the bytes on disk are the bytes compiled, and opens it when asked. Holds no state
// besides its id and the opener; safe to call concurrently.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "execution/direct/native_executor.hpp"

namespace vask::execution::compilers {

// Hands a written, verified deliverable to the default viewer; an error text when it did not
// accept it.
using OfficeOpener = std::function<std::expected<void, std::string>(
    std::string_view kind, const std::filesystem::path& path)>;

inline constexpr std::string_view kDocxCompilerId = "vask-docx-writer/1";
inline constexpr std::string_view kXlsxCompilerId = "vask-xlsx-writer/1";
inline constexpr std::string_view kViewerOpenFailed = "deliverable_viewer_open_failed";

class DeliverableExecutor final : public direct::NativeExecutor {
 public:
  DeliverableExecutor(std::string executor_id, OfficeOpener opener)
      : executor_id_(std::move(executor_id)), opener_(std::move(opener)) {}

  std::string executor_id() const override { return executor_id_; }

  // The result {canonicalPath, format, byteCount, contentSha256, artifactId, displayName,
  // created, reopened, compilerId, openedInOffice, [officeOpenFailureCode], then pageBreakCount
  // or sheetCount, formulaCount, formulaResults}. Failures (code = message):
  // deliverable_arguments_invalid, deliverable_xlsx_compilation_failed,
  // deliverable_docx_compilation_failed, deliverable_output_too_large, deliverable_create_failed
  // (nothing written, or an untouched existing file), and with the outcome unknown
  // deliverable_reopen_failed, deliverable_digest_mismatch, deliverable_filename_invalid.
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  std::string executor_id_;
  OfficeOpener opener_;
};

}  // namespace vask::execution::compilers
