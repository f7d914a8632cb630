#include "execution/documents/document_extraction_error.hpp"

namespace vask::execution::documents {

std::string DocumentExtractionError::message() const {
  switch (kind) {
    case Kind::unsupported_format:
      return "the selected document format is unsupported";
    case Kind::invalid:
      return "the selected document is invalid: " + detail;
    case Kind::unsupported_active_content:
      return "the selected document contains unsupported active content";
    case Kind::no_readable_content:
      return "the selected document contains no readable content";
  }
  return "the selected document is invalid: " + detail;
}

}  // namespace vask::execution::documents
