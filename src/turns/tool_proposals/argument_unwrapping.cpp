#include "turns/tool_proposals/argument_unwrapping.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/requested_paths.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr int kMaxUnwrapPasses = 4;

constexpr std::array<std::string_view, 32> kDocxNames = {
    "name", "body", "text", "memo", "docx", "title", "parts", "pages", "blocks", "report",
    "content", "sections", "chapters", "markdown", "filename", "fileName", "document",
    "pageCount", "page_count", "reportTitle", "sourceLinks", "source_links", "documentTitle",
    "numberOfPages", "outputFilename", "contentMarkdown", "output_filename", "openAfterCreate",
    "evidenceContract", "open_after_create", "evidence_contract", "sourceBackedDocument"};
constexpr std::array<std::string_view, 45> kXlsxNames = {
    "name", "rows", "data", "note", "title", "table", "items", "rates", "lanes", "tasks",
    "notes", "sheet", "fields", "values", "matrix", "sheets", "rowIds", "headers", "columns",
    "records", "actions", "entries", "row_ids", "formulas", "filename", "fileName", "workbook",
    "sheetName", "lineItems", "sheet_name", "line_items", "categories", "disclosure",
    "columnNames", "actionItems", "formulaRows", "spreadsheet", "column_names", "action_items",
    "outputFilename", "output_filename", "openAfterCreate", "additionalSheets",
    "additional_sheets", "open_after_create"};
constexpr std::array<std::string_view, 14> kResearchNames = {
    "plan", "planId", "limits", "plan_id", "queries", "candidates", "researchPlan",
    "propositions", "schemaVersion", "schema_version", "comparisonPolicy", "comparison_policy",
    "requestedCandidateCount", "requested_candidate_count"};
constexpr std::array<std::string_view, 24> kMailDraftNames = {
    "to", "cc", "bcc", "copy", "body", "text", "mail", "title", "draft", "email", "copies",
    "subject", "content", "message", "compose", "headline", "recipient", "addressee",
    "blindCopy", "emailBody", "recipients", "addressees", "blindCopies", "emailSubject"};

const Json* first_member(const Json& object, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const auto found = object.find(name);
    if (found != object.end()) return &*found;
  }
  return nullptr;
}

bool starts_like_absolute_path(std::string_view path) {
  return path.starts_with('/') || path.starts_with("~/");
}

bool typed_by_user(std::string_view request, std::string_view path) {
  return starts_like_absolute_path(path) && prompt_contains_exact_path(request, path);
}

// The forms of a model-written path worth trying against the request, in order.
std::optional<std::string> path_the_user_typed(std::string_view request, std::string_view path) {
  const std::string_view trimmed = foundation::trim_white_space(path);
  std::string_view unquoted = trimmed;
  if (trimmed.size() >= 2 && trimmed.front() == trimmed.back() &&
      (trimmed.front() == '"' || trimmed.front() == '\'' || trimmed.front() == '`')) {
    unquoted = trimmed.substr(1, trimmed.size() - 2);
  }
  std::optional<std::string> decoded;
  if (trimmed.starts_with('"')) {
    if (auto literal = foundation::read_json(trimmed); literal && literal->is_string()) {
      decoded = literal->get<std::string>();
    }
  }
  std::string unescaped;
  for (std::size_t i = 0; i < unquoted.size(); ++i) {
    if (unquoted[i] == '\\' && i + 1 < unquoted.size() && unquoted[i + 1] == ' ') continue;
    unescaped += unquoted[i];
  }
  if (typed_by_user(request, trimmed)) return std::string(trimmed);
  if (typed_by_user(request, unquoted)) return std::string(unquoted);
  if (decoded && typed_by_user(request, *decoded)) return decoded;
  if (typed_by_user(request, unescaped)) return unescaped;
  return std::nullopt;
}

void repair_file_read_path(Json& arguments, std::string_view request) {
  if (!arguments.is_object()) return;
  if (const auto path = arguments.find("path"); path != arguments.end()) {
    Json value = std::move(*path);
    foundation::json_swap_remove(arguments, "path");
    if (!arguments.contains("exactPath")) arguments["exactPath"] = std::move(value);
  }
  const auto exact = arguments.find("exactPath");
  if (exact == arguments.end() || !exact->is_string()) return;
  const std::string& written = exact->get_ref<const std::string&>();
  if (typed_by_user(request, written)) return;
  if (auto typed = path_the_user_typed(request, written)) *exact = std::move(*typed);
}

template <class Normalize>
ToolProposalStatus replace_arguments(CapabilityToolProposal& proposal, bool supplied,
                                     Normalize&& normalize) {
  if (!supplied) {
    return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
  }
  auto normalized = normalize(Json(proposal.arguments));
  if (!normalized) return std::unexpected(normalized.error());
  proposal.arguments = std::move(*normalized);
  return {};
}

}  // namespace

ToolProposalStatus normalize_model_authored_tool_arguments(
    CapabilityToolProposal& proposal, std::string_view user_request, std::string_view model_text,
    const DeliverableArgumentModels& models) {
  const std::string_view id = proposal.capability_id;
  if (id == kExecutiveDocx) {
    return replace_arguments(proposal, static_cast<bool>(models.docx), [&](Json arguments) {
      return models.docx(std::move(arguments), user_request);
    });
  }
  if (id == kFinancialXlsx) {
    return replace_arguments(proposal, static_cast<bool>(models.xlsx), [&](Json arguments) {
      return models.xlsx(std::move(arguments), model_text, user_request);
    });
  }
  if (id == kMailDraft) {
    return replace_arguments(proposal, static_cast<bool>(models.mail_draft),
                             [&](Json arguments) { return models.mail_draft(std::move(arguments)); });
  }
  if (id == "files.read") repair_file_read_path(proposal.arguments, user_request);
  return {};
}

ToolProposalResult<Json> unwrap_single_model_tool_arguments(Json value,
                                                            std::string_view capability_id) {
  for (int pass = 0; pass < kMaxUnwrapPasses; ++pass) {
    if (!value.is_object()) break;
    if (const Json* named = first_member(value, {"capabilityId", "capability"});
        named != nullptr && named->is_string()) {
      const auto& text = named->get_ref<const std::string&>();
      const bool alias = capability_id == kMailDraft && text == "apple.mail.compose";
      if (text != capability_id && !alias) {
        return std::unexpected(ToolProposalError::capability_not_accepted(text));
      }
    }
    if (const Json* inner = first_member(value, {"arguments", "parameters", "input", "payload"})) {
      Json next = *inner;
      value = std::move(next);
      continue;
    }
    const auto proposals = value.find("proposals");
    if (proposals != value.end() && proposals->is_array() && proposals->size() == 1) {
      Json next = (*proposals)[0];
      value = std::move(next);
      continue;
    }
    break;
  }
  return value;
}

bool recoverable_single_tool_argument_key(std::string_view capability_id, std::string_view name) {
  const auto listed = [&](const auto& names) { return std::ranges::find(names, name) != names.end(); };
  if (capability_id == kExecutiveDocx) return listed(kDocxNames);
  if (capability_id == kFinancialXlsx) return listed(kXlsxNames);
  if (capability_id == kPublicResearch) return listed(kResearchNames);
  if (capability_id == kMailDraft) return listed(kMailDraftNames);
  return false;
}

}  // namespace vask::turns::tool_proposals
