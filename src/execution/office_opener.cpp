#include "execution/office_opener.hpp"

#include "platform/opener.hpp"

namespace vask::execution {

std::expected<void, std::string> open_verified_office_path(std::string_view kind,
                                                           const std::filesystem::path& path) {
  if (kind != "docx" && kind != "xlsx") {
    return std::unexpected("the selected artifact is not a DOCX or XLSX deliverable");
  }
  auto opened = platform::open_with_default_application(path, kOfficeOpenDeadline);
  if (opened) return {};
  const foundation::Error& error = opened.error();
  if (error.code == platform::kOpenerRefused) {
    return std::unexpected("the default viewer could not open the deliverable");
  }
  if (error.code == platform::kOpenerDeadlinePassed) {
    return std::unexpected(
        "the default viewer did not accept the open request before its deadline");
  }
  return std::unexpected(error.message);
}

}  // namespace vask::execution
