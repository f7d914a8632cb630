#include "turns/tool_proposals/workbook_arguments.hpp"

#include <string>
#include <utility>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/requested_paths.hpp"
#include "turns/tool_proposals/workbook_sheet.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr int kMaxUnwrapSteps = 4;

// One unwrapping step: true when `value` was replaced by what it wrapped.
ToolProposalResult<bool> unwrap_once(Json& value) {
  if (value.is_string()) {
    foundation::JsonReadLimits limits;
    limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
    auto parsed = foundation::read_json(
        foundation::trim_white_space(value.get_ref<const std::string&>()), limits);
    if (!parsed) return false;
    value = std::move(*parsed);
    return true;
  }
  if (!value.is_object()) return false;
  if (const auto arguments = value.find("arguments"); arguments != value.end()) {
    const auto capability = value.find("capabilityId");
    if (capability != value.end() && capability->is_string() &&
        *capability != kFinancialXlsxCapabilityId) {
      return std::unexpected(ToolProposalError::capability_not_accepted(capability->get<std::string>()));
    }
    Json inner = *arguments;
    value = std::move(inner);
    return true;
  }
  const auto proposals = value.find("proposals");
  if (proposals == value.end() || !proposals->is_array() || proposals->size() != 1) return false;
  const Json& proposal = proposals->front();
  const auto capability = proposal.is_object() ? proposal.find("capabilityId") : proposal.end();
  if (!proposal.is_object() || capability == proposal.end() || !capability->is_string()) {
    return std::unexpected(ToolProposalError::capability_not_accepted("missing"));
  }
  if (*capability != kFinancialXlsxCapabilityId) {
    return std::unexpected(ToolProposalError::capability_not_accepted(capability->get<std::string>()));
  }
  const auto arguments = proposal.find("arguments");
  if (arguments == proposal.end()) return false;
  Json inner = *arguments;
  value = std::move(inner);
  return true;
}

}  // namespace

ToolProposalResult<Json> normalize_xlsx_model_arguments(Json arguments,
                                                       std::string_view request_text) {
  for (int step = 0; step < kMaxUnwrapSteps; ++step) {
    auto unwrapped = unwrap_once(arguments);
    if (!unwrapped) return std::unexpected(unwrapped.error());
    if (!*unwrapped) break;
  }
  auto workbook = normalize_xlsx_sheet_value(std::move(arguments), true);
  if (!workbook) return workbook;
  apply_requested_xlsx_filename(*workbook, request_text);
  return workbook;
}

void apply_requested_xlsx_filename(Json& workbook, std::string_view request_text) {
  const auto name = exact_requested_filename(request_text, "xlsx");
  // A bare ".xlsx" names no file; the deliverable would refuse it.
  if (!name || name->size() <= std::string_view(".xlsx").size()) return;
  if (workbook.contains("outputFilename") || !workbook.contains("openAfterCreate")) {
    workbook["outputFilename"] = *name;
    return;
  }
  // Placed where the sheet normaliser puts it, so that normalising again keeps the order.
  Json placed = Json::object();
  for (auto member = workbook.begin(); member != workbook.end(); ++member) {
    if (member.key() == "openAfterCreate") placed["outputFilename"] = *name;
    placed[member.key()] = std::move(*member);
  }
  workbook = std::move(placed);
}

}  // namespace vask::turns::tool_proposals
