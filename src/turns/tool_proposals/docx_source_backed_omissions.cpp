#include "turns/tool_proposals/docx_source_backed_omissions.hpp"

#include <algorithm>
#include <string_view>

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxListedOmissions = 32;
constexpr std::string_view kDocumentPath = "$.proposals[0].arguments.sourceBackedDocument";

// The value at `pointer` of `value`, or null when nothing is there.
const Json* at_pointer(const Json& value, const char* pointer) {
  const Json::json_pointer path(pointer);
  return value.contains(path) ? &value.at(path) : nullptr;
}

}  // namespace

SourceBackedOmissions bounded_optional_source_backed_omissions(const Json& envelope) {
  std::vector<std::string> found;
  const Json* blocks = at_pointer(envelope, "/proposals/0/arguments/sourceBackedDocument/blocks");
  if (blocks && blocks->is_array()) {
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      const Json& block = (*blocks)[i];
      for (const char* member : {"heading", "headingLevel", "paragraphs", "bullets", "claimKeys"}) {
        if (!block.is_object() || !block.contains(member)) {
          found.push_back(std::string(kDocumentPath) + ".blocks[" + std::to_string(i) + "]." +
                          member);
        }
      }
    }
  }
  const Json* section =
      at_pointer(envelope, "/proposals/0/arguments/sourceBackedDocument/evidenceSection");
  for (const char* member : {"heading", "asOfStatement", "limitations", "placement"}) {
    if (!section || !section->is_object() || !section->contains(member)) {
      found.push_back(std::string(kDocumentPath) + ".evidenceSection." + member);
    }
  }
  SourceBackedOmissions omissions;
  omissions.count = static_cast<std::uint16_t>(std::min<std::size_t>(found.size(), 65535));
  omissions.truncated = found.size() > kMaxListedOmissions;
  if (omissions.truncated) found.resize(kMaxListedOmissions);
  omissions.paths = std::move(found);
  return omissions;
}

}  // namespace vask::turns::tool_proposals
