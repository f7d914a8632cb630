// The error of the file tools' resolution: why a requested path or request was refused before
// anything on disk was touched. Shown to callers as its message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vask::execution::files {

inline constexpr std::string_view kFilesHomeUnavailable = "files_home_unavailable";
inline constexpr std::string_view kFilesContextInvalid = "files_context_invalid";
inline constexpr std::string_view kFilesRequestInvalid = "files_request_invalid";
inline constexpr std::string_view kFilesPathInvalid = "files_path_invalid";
inline constexpr std::string_view kFilesPathOutsideHome = "files_path_outside_home";
inline constexpr std::string_view kFilesPathSensitive = "files_path_sensitive";
inline constexpr std::string_view kFilesPathNotFound = "files_path_not_found";
inline constexpr std::string_view kFilesPathUnresolvable = "files_path_unresolvable";
inline constexpr std::string_view kFilesPathWrongKind = "files_path_wrong_kind";
inline constexpr std::string_view kFilesDestinationExists = "files_destination_exists";

struct FileResolutionError {
  std::string code;     // one of the kFiles* codes above
  std::string message;  // an English sentence; never quotes the requested path

  friend bool operator==(const FileResolutionError&, const FileResolutionError&) = default;
};

template <class T>
using FileResult = std::expected<T, FileResolutionError>;
using FileStatus = std::expected<void, FileResolutionError>;

inline std::unexpected<FileResolutionError> file_error(std::string_view code,
                                                       std::string message) {
  return std::unexpected(FileResolutionError{std::string(code), std::move(message)});
}

}  // namespace vask::execution::files
