// Opens a Word or Excel deliverable that has already been written and verified in the user's
// default viewer. Callers turn a failure text into their own failure code.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vask::execution {

// How long the desktop's opener may take to accept the request.
inline constexpr std::chrono::seconds kOfficeOpenDeadline{15};

// `kind` must be exactly "docx" or "xlsx"; the file at `path` is not checked. Hands the path to the
// desktop's opener and blocks until it has accepted (up to kOfficeOpenDeadline; run it on a
// blocking thread). Failure texts: "the selected artifact is not a DOCX or XLSX deliverable"
// (nothing started), "the default viewer could not open the deliverable", "the default viewer did
// not accept the open request before its deadline" (the opener was killed), or the system's text
// when the opener could not be started or waited on.
std::expected<void, std::string> open_verified_office_path(std::string_view kind,
                                                           const std::filesystem::path& path);

}  // namespace vask::execution
