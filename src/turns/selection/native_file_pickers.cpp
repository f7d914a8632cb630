#include "turns/selection/native_file_pickers.hpp"

#include <memory>

namespace vask::turns::selection {
namespace {

foundation::Result<std::shared_ptr<desktop::NativeDialogs>> dialogs_of(
    const desktop::AppHandle& app) {
  auto dialogs = app.state<desktop::NativeDialogs>();
  if (!dialogs) {
    return foundation::fail(desktop::kNativeDialogUnavailable, "no dialog facility is registered");
  }
  return dialogs;
}

}  // namespace

foundation::Result<std::optional<std::vector<desktop::DialogSelection>>>
pick_project_document_files(const desktop::AppHandle& app) {
  auto dialogs = dialogs_of(app);
  if (!dialogs) return std::unexpected(std::move(dialogs.error()));
  return (*dialogs)->pick_files(
      {{"Documents", {"pdf", "docx", "xlsx", "xls", "csv", "md", "markdown", "txt"}}});
}

foundation::Result<std::optional<desktop::DialogSelection>> pick_local_mcp_executable(
    const desktop::AppHandle& app) {
  auto dialogs = dialogs_of(app);
  if (!dialogs) return std::unexpected(std::move(dialogs.error()));
  return (*dialogs)->pick_file();
}

}  // namespace vask::turns::selection
