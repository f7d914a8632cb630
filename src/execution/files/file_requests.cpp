#include "execution/files/file_requests.hpp"

#include <utility>

#include "foundation/record_errors.hpp"

namespace vask::execution::files {

foundation::Result<FileReadRequest> FileReadRequest::from_input(Input input) {
  std::optional<std::string> path =
      input.exact_path ? std::move(input.exact_path) : std::move(input.path);
  if (!path) return foundation::record_errors::missing_field("path");
  return FileReadRequest{std::move(*path), input.max_bytes};
}

foundation::Result<FileReadRequest> FileReadRequest::from_json_value(
    const foundation::Json& json) {
  foundation::Result<Input> input = foundation::read_json_value<Input>(json);
  if (!input) return std::unexpected(input.error());
  return from_input(std::move(*input));
}

}  // namespace vask::execution::files
