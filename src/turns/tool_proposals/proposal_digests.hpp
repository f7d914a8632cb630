// Digests that let receipts and diagnostics point at model output without keeping it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// SHA-256 (64 lower-case hex digits) of the compact text of `value`, object members in their
// stored order. Errors: InvalidArguments when `value` holds something JSON cannot write (a
// non-finite number, binary data).
ToolProposalResult<std::string> digest_serializable_json(const foundation::Json& value);

// The same digest for any record of the pipeline, taken over its written JSON form (fields in
// declared order).
template <class T>
ToolProposalResult<std::string> digest_serializable_value(const T& value) {
  return digest_serializable_json(foundation::write_json_value(value));
}

// Nothing without a source; a source that already is 64 hexadecimal digits, in lower case;
// otherwise the lower-case SHA-256 of the source bytes. The source itself is never kept.
std::optional<std::string> privacy_safe_structured_output_diagnostic_ref(
    std::optional<std::string_view> source);

}  // namespace vask::turns::tool_proposals
