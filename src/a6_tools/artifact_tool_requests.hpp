// The requests of the artifact tool family as a model or workflow writes them: create an
// artifact, export a file, patch a source file, run a registered tool. Unknown and repeated keys
// are refused; each is also read from a JSON array of its values in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::a6_tools {

// "artifacts.create".
struct ArtifactCreateRequest {
  std::string destination_root;
  std::string relative_path;
  std::string format;
  std::string title;
  std::string content;
  std::string locale;

  friend bool operator==(const ArtifactCreateRequest&, const ArtifactCreateRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArtifactCreateRequest;
    return closed_record("ArtifactCreateRequest", required(&T::destination_root, "destinationRoot"),
                         required(&T::relative_path, "relativePath"),
                         required(&T::format, "format"), required(&T::title, "title"),
                         required(&T::content, "content"), required(&T::locale, "locale"));
  }
};

// "artifacts.export".
struct ArtifactExportRequest {
  std::string source_path;
  std::string destination_root;
  std::string relative_path;

  friend bool operator==(const ArtifactExportRequest&, const ArtifactExportRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArtifactExportRequest;
    return closed_record("ArtifactExportRequest", required(&T::source_path, "sourcePath"),
                         required(&T::destination_root, "destinationRoot"),
                         required(&T::relative_path, "relativePath"));
  }
};

// One exact text replacement of a code patch.
struct ExactReplacement {
  std::string old_text;
  std::string new_text;

  friend bool operator==(const ExactReplacement&, const ExactReplacement&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExactReplacement;
    return closed_record("ExactReplacement", required(&T::old_text, "oldText"),
                         required(&T::new_text, "newText"));
  }
};

// "code.apply_patch".
struct CodePatchRequest {
  std::string qualification_root;
  std::string relative_path;
  std::string expected_sha256;
  std::vector<ExactReplacement> replacements;

  friend bool operator==(const CodePatchRequest&, const CodePatchRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CodePatchRequest;
    return closed_record("CodePatchRequest", required(&T::qualification_root, "qualificationRoot"),
                         required(&T::relative_path, "relativePath"),
                         required(&T::expected_sha256, "expectedSha256"),
                         required(&T::replacements, "replacements"));
  }
};

// "system.registered_tool.run".
struct RegisteredToolRequest {
  std::string tool_id;
  std::string qualification_root;
  std::optional<std::string> working_directory;
  std::optional<std::string> input_relative_path;
  std::optional<std::string> output_relative_path;
  std::uint64_t timeout_ms = 30000;

  friend bool operator==(const RegisteredToolRequest&, const RegisteredToolRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RegisteredToolRequest;
    return closed_record("RegisteredToolRequest", required(&T::tool_id, "toolId"),
                         required(&T::qualification_root, "qualificationRoot"),
                         optional(&T::working_directory, "workingDirectory"),
                         optional(&T::input_relative_path, "inputRelativePath"),
                         optional(&T::output_relative_path, "outputRelativePath"),
                         defaulted(&T::timeout_ms, "timeoutMs"));
  }
};

}  // namespace vask::a6_tools
