#include "turns/tool_proposals/single_proposal_recovery.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/docx_arguments.hpp"
#include "turns/tool_proposals/json_extraction.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/mail_draft_arguments.hpp"
#include "turns/tool_proposals/requested_paths.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"
#include "turns/tool_proposals/workbook_arguments.hpp"
#include "turns/tool_proposals/workbook_json_recovery.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxMailBodyBytes = 20000;
constexpr std::size_t kMaxRecipientBytes = 254;

std::unexpected<ToolProposalError> invalid_output() {
  return std::unexpected(ToolProposalError::invalid_output());
}

bool accepts_only(const routing::TurnExecutionContext& context, std::string_view capability_id) {
  return context.capability_ids.size() == 1 && context.capability_ids.front() == capability_id;
}

// The arguments of the strict parse's proposal when it finds exactly one.
std::optional<CapabilityToolProposalEnvelope> single_parsed_proposal(
    std::string_view model_output, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Clock& clock,
    const DeliverableArgumentModels& models) {
  auto parsed = parse_tool_proposals_with_trusted_local_mcp_catalog(model_output, context, manifest,
                                                                    std::nullopt, clock, models);
  if (!parsed || parsed->proposals.size() != 1) return std::nullopt;
  return std::move(*parsed);
}

// The single-proposal envelope of `arguments`, once they pass the capability's argument schema.
ToolProposalResult<CapabilityToolProposalEnvelope> validated_envelope(
    std::string_view capability_id, Json arguments, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest) {
  const routing::CapabilityDescriptor* descriptor = manifest.get(capability_id);
  if (!descriptor) {
    return std::unexpected(ToolProposalError::capability_unavailable(std::string(capability_id)));
  }
  auto schema = direct_turn_model_schema(capability_id, descriptor->downstream_model_schema);
  if (!schema) return std::unexpected(schema.error());
  if (auto valid = validate_object_schema(arguments, *schema); !valid) {
    return std::unexpected(valid.error());
  }
  CapabilityToolProposalEnvelope envelope;
  envelope.turn_id = context.decision.turn_id;
  envelope.proposals.push_back(
      CapabilityToolProposal{std::string(capability_id), std::move(arguments)});
  return envelope;
}

bool has_letter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view unit = foundation::unit_at(text, i);
    if (internal::is_letter_unit(unit)) return true;
    i += unit.size();
  }
  return false;
}

bool is_recipient_text(std::string_view text) {
  return !text.empty() && text.size() <= kMaxRecipientBytes && has_letter(text);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The name a greeting line gives ("Hi Sam," gives "Sam"), when the user's request holds it.
std::optional<std::string> greeting_recipient(std::string_view body, std::string_view request) {
  for (std::string_view raw : split_lines(body)) {
    std::string_view line = foundation::trim_white_space(raw);
    if (line.empty()) continue;
    while (!line.empty() && (line.back() == ',' || line.back() == ':')) {
      line = foundation::trim_white_space(line.substr(0, line.size() - 1));
    }
    for (std::size_t i = 0; i < line.size();) {
      const std::string_view unit = foundation::unit_at(line, i);
      if (internal::is_white_space_unit(unit)) {
        const std::string_view name = foundation::trim_white_space(line.substr(i));
        if (is_recipient_text(name) && prompt_contains_exact_path(request, name)) {
          return std::string(name);
        }
        return std::nullopt;
      }
      i += unit.size();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A plain-text e-mail: its subject, body and recipient lines.
ToolProposalResult<Json> plain_text_draft(std::string_view output, std::string_view request) {
  std::string_view text = foundation::trim_white_space(output);
  if (text.starts_with("```")) {
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) return invalid_output();
    const std::string_view info = foundation::trim_white_space(text.substr(3, line_end - 3));
    if (internal::ascii_lower(info) == "json") return invalid_output();
    text = foundation::trim_white_space(text.substr(line_end + 1));
  }
  const std::vector<std::string_view> lines = split_lines(text);
  std::optional<std::string> recipient;
  std::optional<std::string> subject;
  std::optional<std::size_t> subject_line;
  std::optional<std::size_t> body_marker;
  std::string inline_body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key =
        internal::ascii_lower(foundation::trim_white_space(lines[i].substr(0, colon)));
    const std::string_view value = foundation::trim_white_space(lines[i].substr(colon + 1));
    if (key == "to" || key == "recipient" || key == "recipients") {
      if (!value.empty()) recipient = std::string(value);
    } else if (key == "subject" || key == "title") {
      if (!value.empty()) {
        subject = std::string(value);
        subject_line = i;
      }
    } else if (key == "body" || key == "content" || key == "message") {
      inline_body = std::string(value);
      body_marker = i;
      break;
    } else if (!subject && !value.empty()) {
      subject = std::string(value);
      subject_line = i;
    }
  }
  if (!subject) return invalid_output();
  const std::size_t first_body_line = (body_marker ? *body_marker : *subject_line) + 1;
  std::string rest;
  for (std::size_t i = first_body_line; i < lines.size(); ++i) {
    if (i > first_body_line) rest += '\n';
    rest += lines[i];
  }
  std::string body;
  if (!inline_body.empty() && !foundation::trim_white_space(rest).empty()) {
    body = inline_body + "\n" + rest;
  } else if (!inline_body.empty()) {
    body = inline_body;
  } else {
    body = rest;
  }
  body = std::string(foundation::trim_white_space(body));
  if (subject->size() > kMaxMailSubjectBytes || body.empty() || body.size() > kMaxMailBodyBytes) {
    return invalid_output();
  }
  Json to = Json::array();
  if (recipient) {
    if (!is_recipient_text(*recipient)) return invalid_output();
    to.push_back(*recipient);
  } else if (auto greeted = greeting_recipient(body, request)) {
    to.push_back(std::move(*greeted));
  }
  Json draft = Json::object();
  draft["to"] = std::move(to);
  draft["subject"] = std::move(*subject);
  draft["body"] = std::move(body);
  return draft;
}

}  // namespace

ToolProposalResult<CapabilityToolProposalEnvelope> recover_single_xlsx_proposal_from_model_output(
    std::string_view model_output, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Clock& clock,
    const DeliverableArgumentModels& models) {
  if (!accepts_only(context, kFinancialXlsx)) return invalid_output();
  Json taken;
  if (auto parsed = single_parsed_proposal(model_output, context, manifest, clock, models)) {
    taken = std::move(parsed->proposals.front().arguments);
  } else if (auto recovered = bounded_xlsx_json_value(model_output)) {
    taken = std::move(*recovered);
  } else {
    taken = std::string(foundation::trim_white_space(model_output));
  }
  auto workbook = normalize_xlsx_model_arguments(std::move(taken), context.original_user_request);
  if (!workbook) return std::unexpected(workbook.error());
  return validated_envelope(kFinancialXlsx, std::move(*workbook), context, manifest);
}

ToolProposalParseAttemptV2 recover_single_docx_proposal_attempt_from_model_output(
    std::string_view model_output, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Clock& clock,
    const DeliverableArgumentModels& models) {
  ToolProposalParseAttemptV2 attempt;
  if (!accepts_only(context, kExecutiveDocx)) {
    attempt.outcome = invalid_output();
    return attempt;
  }
  Json taken;
  const std::string_view trimmed = foundation::trim_white_space(model_output);
  if (auto parsed = single_parsed_proposal(model_output, context, manifest, clock, models)) {
    taken = std::move(parsed->proposals.front().arguments);
  } else if (auto structure = bounded_tool_proposal_json(model_output)) {
    auto value = foundation::read_json(*structure);
    if (!value) {
      attempt.outcome = invalid_output();
      return attempt;
    }
    taken = std::move(*value);
  } else if (looks_like_document_content(trimmed)) {
    taken = std::string(trimmed);
  } else {
    attempt.outcome = invalid_output();
    return attempt;
  }
  auto document = normalize_docx_model_arguments(std::move(taken), context.original_user_request);
  if (!document) {
    attempt.outcome = std::unexpected(std::move(document.error()));
    return attempt;
  }
  attempt.outcome = validated_envelope(kExecutiveDocx, std::move(*document), context, manifest);
  return attempt;
}

ToolProposalResult<CapabilityToolProposalEnvelope>
recover_single_mail_draft_proposal_from_model_output(std::string_view model_output,
                                                     const routing::TurnExecutionContext& context,
                                                     const routing::CapabilityManifest& manifest,
                                                     const foundation::Clock& clock,
                                                     const DeliverableArgumentModels& models) {
  if (!accepts_only(context, kMailDraft)) return invalid_output();
  if (auto parsed = single_parsed_proposal(model_output, context, manifest, clock, models)) {
    return std::move(*parsed);
  }
  std::optional<ToolProposalError> json_refusal;
  if (auto value = bounded_xlsx_json_value(model_output)) {
    auto draft = normalize_mail_draft_model_arguments(std::move(*value));
    if (draft) return validated_envelope(kMailDraft, std::move(*draft), context, manifest);
    json_refusal = draft.error();
  }
  // An answer written as JSON is never read as a plain-text e-mail: its lines are not headers.
  const std::string_view trimmed = foundation::trim_white_space(model_output);
  if (trimmed.starts_with("{") || trimmed.starts_with("[")) {
    return std::unexpected(json_refusal.value_or(ToolProposalError::invalid_output()));
  }
  auto draft = plain_text_draft(model_output, context.original_user_request);
  if (!draft) return std::unexpected(draft.error());
  return validated_envelope(kMailDraft, std::move(*draft), context, manifest);
}

}  // namespace vask::turns::tool_proposals
