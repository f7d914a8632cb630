#include "turns/tool_proposals/proposal_digests.hpp"

#include <cmath>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

bool has_json_form(const foundation::Json& value) {
  if (value.is_binary()) return false;
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& element : value) {
      if (!has_json_form(element)) return false;
    }
  }
  return true;
}

}  // namespace

ToolProposalResult<std::string> digest_serializable_json(const foundation::Json& value) {
  if (!has_json_form(value)) return std::unexpected(ToolProposalError::invalid_arguments());
  return foundation::sha256_hex(foundation::write_compact_json(value));
}

std::optional<std::string> privacy_safe_structured_output_diagnostic_ref(
    std::optional<std::string_view> source) {
  if (!source) return std::nullopt;
  if (foundation::is_hex_digest_either_case(*source)) {
    std::string digest(*source);
    for (char& c : digest) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return digest;
  }
  return foundation::sha256_hex(*source);
}

}  // namespace vask::turns::tool_proposals
