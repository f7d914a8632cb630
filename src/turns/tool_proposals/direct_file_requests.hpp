// The requests in which the content model names files and folders: one of the user's special
// folders with a path relative to it, an exact path copied from the user's request, or (for
// folders) the native folder picker. Read with from_arguments (typed_arguments.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::turns::tool_proposals {

enum class NativeSpecialFolder { home, desktop, documents, downloads };

constexpr auto enum_texts(NativeSpecialFolder) {
  using enum NativeSpecialFolder;
  return std::to_array<foundation::EnumText<NativeSpecialFolder>>(
      {{home, "home"}, {desktop, "desktop"}, {documents, "documents"}, {downloads, "downloads"}});
}

// The three ways of naming one place; null counts as absent.
struct DirectItemPlace {
  std::optional<NativeSpecialFolder> location;
  std::optional<std::string> relative_path;
  std::optional<std::string> exact_path;

  friend bool operator==(const DirectItemPlace&, const DirectItemPlace&) = default;

  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = DirectItemPlace;
    return field_group(optional(&T::location, "location"),
                       optional(&T::relative_path, "relativePath"),
                       optional(&T::exact_path, "exactPath"));
  }
};

struct DirectFileListRequest : DirectItemPlace {
  bool choose_folder = false;
  std::uint64_t max_entries = 2000;

  friend bool operator==(const DirectFileListRequest&, const DirectFileListRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DirectFileListRequest;
    return closed_record("DirectFileListRequest", DirectItemPlace::json_fields(),
                         defaulted(&T::choose_folder, "chooseFolder"),
                         defaulted(&T::max_entries, "maxEntries"));
  }
};

struct DirectFileReadRequest : DirectItemPlace {
  std::uint64_t max_bytes = 2097152;

  friend bool operator==(const DirectFileReadRequest&, const DirectFileReadRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DirectFileReadRequest;
    return closed_record("DirectFileReadRequest", DirectItemPlace::json_fields(),
                         defaulted(&T::max_bytes, "maxBytes"));
  }
};

struct DirectFileWriteRequest : DirectItemPlace {
  std::string content;

  friend bool operator==(const DirectFileWriteRequest&, const DirectFileWriteRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DirectFileWriteRequest;
    return closed_record("DirectFileWriteRequest", DirectItemPlace::json_fields(),
                         required(&T::content, "content"));
  }
};

// Also the request of "files.delete_permanently", which names its item the same way.
struct DirectFileTrashRequest : DirectItemPlace {
  friend bool operator==(const DirectFileTrashRequest&, const DirectFileTrashRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("DirectFileTrashRequest", DirectItemPlace::json_fields());
  }
};

struct DirectFileMoveRequest {
  std::optional<NativeSpecialFolder> source_location;
  std::optional<std::string> source_relative_path;
  std::optional<std::string> source_exact_path;
  std::optional<NativeSpecialFolder> destination_location;
  std::optional<std::string> destination_relative_path;
  std::optional<std::string> destination_exact_path;

  DirectItemPlace source() const {
    return {source_location, source_relative_path, source_exact_path};
  }
  DirectItemPlace destination() const {
    return {destination_location, destination_relative_path, destination_exact_path};
  }

  friend bool operator==(const DirectFileMoveRequest&, const DirectFileMoveRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DirectFileMoveRequest;
    return closed_record("DirectFileMoveRequest", optional(&T::source_location, "sourceLocation"),
                         optional(&T::source_relative_path, "sourceRelativePath"),
                         optional(&T::source_exact_path, "sourceExactPath"),
                         optional(&T::destination_location, "destinationLocation"),
                         optional(&T::destination_relative_path, "destinationRelativePath"),
                         optional(&T::destination_exact_path, "destinationExactPath"));
  }
};

struct DirectRegisteredLsRequest : DirectItemPlace {
  std::string tool_id;
  bool choose_folder = false;
  std::uint64_t timeout_ms = 30000;

  friend bool operator==(const DirectRegisteredLsRequest&,
                         const DirectRegisteredLsRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DirectRegisteredLsRequest;
    return closed_record("DirectRegisteredLsRequest", required(&T::tool_id, "toolId"),
                         DirectItemPlace::json_fields(),
                         defaulted(&T::choose_folder, "chooseFolder"),
                         defaulted(&T::timeout_ms, "timeoutMs"));
  }
};

}  // namespace vask::turns::tool_proposals
