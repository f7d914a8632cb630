// The requests of the six file capabilities, as callers (tool proposals, workflow steps) hand
// them over. Reading refuses unknown members; the limits are checked when a request is resolved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::files {

inline constexpr std::uint64_t kDefaultFileReadMaxBytes = 2'097'152;
inline constexpr std::uint64_t kMaxFileReadBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kDefaultFileListMaxEntries = 2'000;
inline constexpr std::uint64_t kMaxFileListEntries = 10'000;
inline constexpr std::uint64_t kMaxFileWriteContentBytes = 16 * 1024 * 1024;

struct FileReadRequest {
  std::string path;
  std::uint64_t max_bytes = kDefaultFileReadMaxBytes;

  // The form a request is read in: `exactPath` wins over `path`; one of them is required.
  struct Input {
    std::optional<std::string> path;
    std::optional<std::string> exact_path;
    std::uint64_t max_bytes = kDefaultFileReadMaxBytes;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      using T = Input;
      return closed_record("FileReadRequest", optional(&T::path, "path"),
                           optional(&T::exact_path, "exactPath"),
                           defaulted(&T::max_bytes, "maxBytes"));
    }
  };

  // The request `input` stands for. Error kJsonRecordInvalid when neither path is given.
  static foundation::Result<FileReadRequest> from_input(Input input);

  // Reads the input form and converts it. Errors: the record reader's, and from_input's.
  static foundation::Result<FileReadRequest> from_json_value(const foundation::Json& json);

  friend bool operator==(const FileReadRequest&, const FileReadRequest&) = default;

  // The written form.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileReadRequest;
    return closed_record("FileReadRequest", required(&T::path, "path"),
                         defaulted(&T::max_bytes, "maxBytes"));
  }
};

struct FileListRequest {
  std::string path;
  std::uint64_t max_entries = kDefaultFileListMaxEntries;

  friend bool operator==(const FileListRequest&, const FileListRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileListRequest;
    return closed_record("FileListRequest", required(&T::path, "path"),
                         defaulted(&T::max_entries, "maxEntries"));
  }
};

struct FileWriteRequest {
  std::string path;
  std::string content;

  friend bool operator==(const FileWriteRequest&, const FileWriteRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileWriteRequest;
    return closed_record("FileWriteRequest", required(&T::path, "path"),
                         required(&T::content, "content"));
  }
};

struct FileMoveRequest {
  std::string source_path;
  std::string destination_path;

  friend bool operator==(const FileMoveRequest&, const FileMoveRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileMoveRequest;
    return closed_record("FileMoveRequest", required(&T::source_path, "sourcePath"),
                         required(&T::destination_path, "destinationPath"));
  }
};

struct FileTrashRequest {
  std::string path;

  friend bool operator==(const FileTrashRequest&, const FileTrashRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileTrashRequest;
    return closed_record("FileTrashRequest", required(&T::path, "path"));
  }
};

struct FileDeletePermanentlyRequest {
  std::string path;

  friend bool operator==(const FileDeletePermanentlyRequest&,
                         const FileDeletePermanentlyRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileDeletePermanentlyRequest;
    return closed_record("FileDeletePermanentlyRequest", required(&T::path, "path"));
  }
};

}  // namespace vask::execution::files
