// The open panels of two commands, through the application's one dialog facility: the documents
// to import into a project, and the executable of a local MCP server. Each call blocks until the
// user answers, so the commands run it on the blocking pool.
#pragma once

#include <optional>
#include <vector>

#include "desktop/app_handle.hpp"
#include "desktop/native_dialogs.hpp"
#include "foundation/error.hpp"

namespace vask::turns::selection {

// Several files under the one filter "Documents" (pdf, docx, xlsx, xls, csv, md, markdown, txt);
// nothing when cancelled. Errors: kNativeDialogUnavailable without a registered facility, and
// the facility's own.
foundation::Result<std::optional<std::vector<desktop::DialogSelection>>>
pick_project_document_files(const desktop::AppHandle& app);

// One file of any kind; nothing when cancelled. Errors as above.
foundation::Result<std::optional<desktop::DialogSelection>> pick_local_mcp_executable(
    const desktop::AppHandle& app);

}  // namespace vask::turns::selection
