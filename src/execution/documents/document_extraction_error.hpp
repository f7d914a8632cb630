// The coded failure of turning a file's bytes into Markdown. Its message never quotes the input:
// an `invalid` detail is one of our own fixed texts (or a package reader's fixed text).
#pragma once

#include <expected>
#include <string>

namespace vask::execution::documents {

struct DocumentExtractionError {
  enum class Kind { unsupported_format, invalid, unsupported_active_content, no_readable_content };

  Kind kind = Kind::invalid;
  std::string detail;  // `invalid` only

  static DocumentExtractionError unsupported_format() { return {Kind::unsupported_format, {}}; }
  static DocumentExtractionError invalid(std::string detail) {
    return {Kind::invalid, std::move(detail)};
  }
  static DocumentExtractionError unsupported_active_content() {
    return {Kind::unsupported_active_content, {}};
  }
  static DocumentExtractionError no_readable_content() { return {Kind::no_readable_content, {}}; }

  // The printed sentence, e.g. "the selected document is invalid: CSV must be UTF-8".
  std::string message() const;

  friend bool operator==(const DocumentExtractionError&, const DocumentExtractionError&) = default;
};

template <class T>
using ExtractionResult = std::expected<T, DocumentExtractionError>;

inline std::unexpected<DocumentExtractionError> extraction_failure(DocumentExtractionError error) {
  return std::unexpected(std::move(error));
}

}  // namespace vask::execution::documents
