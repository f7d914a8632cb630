#include "turns/answers/model_contract.hpp"

#include <chrono>
#include <string_view>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/compact_receipts.hpp"
#include "turns/answers/internal/answer_instructions.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/model_result_bound.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using foundation::Json;
using routing::ContextSegment;

constexpr std::string_view kResearchCapability = "web.public.research";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";

const ContextSegment* find_segment(const routing::TurnExecutionContext& context,
                                   std::string_view segment_id) {
  for (const ContextSegment& segment : context.required_context) {
    if (segment.segment_id == segment_id) return &segment;
  }
  return nullptr;
}

std::optional<Json> segment_json(const ContextSegment* segment) {
  if (segment == nullptr) return std::nullopt;
  auto parsed = foundation::read_json(segment->content);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Json instruction_list(std::span<const std::string_view> sentences) {
  Json list = Json::array();
  for (std::string_view sentence : sentences) list.push_back(std::string(sentence));
  return list;
}

std::string structured_text_contract(const routing::TurnExecutionContext& context,
                                     Json response_schema) {
  Json trusted_facts = nullptr;
  if (auto facts = segment_json(find_segment(context, kTrustedFactsSegmentId))) {
    trusted_facts = internal::member_or_null(*facts, "facts");
  }
  Json contract = Json::object();
  contract["contract"] = "vask.structured_text_synthesis.v1";
  contract["responseSchema"] = std::move(response_schema);
  contract["trustedFacts"] = std::move(trusted_facts);
  contract["resolvedPresentedSelectionOption"] =
      segment_json(find_segment(context, kPresentedSelectionSegmentId)).value_or(nullptr);
  contract["instructions"] = instruction_list(internal::kStructuredTextInstructions);
  return foundation::write_compact_json(contract);
}

bool is_white_space_unit(std::string_view unit) {
  return foundation::trim_white_space(unit).empty();
}

// The query split at Unicode white space, empty pieces dropped, joined with one blank.
std::string normalised_query(std::string_view query) {
  std::string joined;
  bool pending_blank = false;
  while (!query.empty()) {
    std::size_t unit = 0;
    for (std::size_t limit = 1; unit == 0; ++limit) {
      unit = foundation::cut_to_byte_limit(query, limit).size();
    }
    const std::string_view piece = query.substr(0, unit);
    query.remove_prefix(unit);
    if (is_white_space_unit(piece)) {
      pending_blank = !joined.empty();
      continue;
    }
    if (pending_blank) joined += ' ';
    pending_blank = false;
    joined += piece;
  }
  return joined;
}

std::optional<std::string> retrieval_context(const Json& result) {
  const std::string* query = internal::string_member(result, "query");
  if (query == nullptr) return std::nullopt;
  const std::string normalised = normalised_query(*query);
  std::string header = "Web Search Results for \"";
  for (char c : normalised) {
    if (c == '"') header += '\\';
    header += c;
  }
  header += "\":";

  if (const Json* sources = internal::array_member(result, "sources")) {
    if (sources->empty()) return std::nullopt;
    std::string text = header;
    for (const Json& source : *sources) {
      const std::string* title = internal::string_member(source, "title");
      const std::string* url = internal::string_member(source, "canonicalUrl");
      const std::string* page = internal::string_member(source, "text");
      if (!title || !url || !page) return std::nullopt;
      text += "\n" + *title + " (" + *url + ")\n" + bounded_page_text(*page);
    }
    return text;
  }
  const Json* results = internal::array_member(result, "results");
  if (results == nullptr || normalised.empty() || results->empty()) return std::nullopt;
  std::string text = header;
  std::size_t number = 0;
  for (const Json& item : *results) {
    const std::string* title = internal::string_member(item, "title");
    const std::string* url = internal::string_member(item, "url");
    const std::string* snippet = internal::string_member(item, "snippet");
    if (!title || !url || !snippet) continue;
    text += "\n[" + std::to_string(++number) + "] " + *title + " (" + *url + ")\n" + *snippet;
  }
  if (number == 0) return std::nullopt;
  return text;
}

// The web context from the first successful research or retrieval receipt with a result.
std::optional<std::string> web_context(std::span<const NativeReceipt> receipts,
                                       const EvidenceProjections& projections) {
  for (const NativeReceipt& receipt : receipts) {
    const bool web = receipt.capability_id == kResearchCapability ||
                     receipt.capability_id == kRetrieveCapability;
    if (!web || receipt.status != NativeReceiptStatus::success || !receipt.native_result) {
      continue;
    }
    if (receipt.capability_id == kRetrieveCapability) {
      return retrieval_context(*receipt.native_result);
    }
    auto research = projections.compact_public_research_context(*receipt.native_result);
    if (!research) return std::nullopt;
    return "Public Research Evidence:\n" + foundation::write_compact_json(*research);
  }
  return std::nullopt;
}

Json current_date_utc(const foundation::Clock& clock) {
  const std::chrono::sys_time<std::chrono::milliseconds> now{
      std::chrono::milliseconds(clock.now_unix_ms())};
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
  Json object = Json::object();
  object["year"] = static_cast<int>(date.year());
  object["month"] = static_cast<unsigned>(date.month());
  object["day"] = static_cast<unsigned>(date.day());
  return object;
}

Json direct_instructions(const routing::TurnExecutionContext& context, bool has_web_context,
                         std::span<const NativeReceipt> receipts) {
  std::vector<std::string_view> sentences(internal::kBaseInstructions.begin(),
                                          internal::kBaseInstructions.end());
  const auto append = [&](std::span<const std::string_view> group) {
    sentences.insert(sentences.end(), group.begin(), group.end());
  };
  if (find_segment(context, kTrustedFactsSegmentId)) append(internal::kTrustedFactInstructions);
  if (find_segment(context, kPresentedSelectionSegmentId)) {
    append(internal::kPresentedSelectionInstructions);
  }
  if (has_web_context || context.decision.requires_fresh_information) {
    append(internal::kWebInstructions);
  }
  for (const NativeReceipt& receipt : receipts) {
    if (receipt.capability_id == kResearchCapability &&
        receipt.status == NativeReceiptStatus::success) {
      append(internal::kResearchInstructions);
      break;
    }
  }
  if (find_segment(context, kEmailDraftSegmentId)) {
    sentences.insert(sentences.begin() + 1, internal::kEmailDraftInstruction);
  }
  return instruction_list(sentences);
}

std::string direct_answer_contract(const ModelContractInputs& inputs,
                                   const EvidenceProjections& projections,
                                   const foundation::Clock& clock) {
  const routing::TurnExecutionContext& context = inputs.context;
  const std::optional<std::string> web = web_context(inputs.native_receipts, projections);

  Json segments = Json::array();
  for (const ContextSegment& segment : context.required_context) {
    segments.push_back(foundation::write_json_value(segment));
  }
  Json native_results = Json::array();
  for (const NativeReceipt& receipt : inputs.native_receipts) {
    if (auto view = receipt_view_for_model(receipt)) native_results.push_back(std::move(*view));
  }
  Json tool_results = Json::array();
  for (const Json& result : inputs.tool_results) tool_results.push_back(result);
  const ContextSegment* ambient = find_segment(context, kAmbientModInstructionsSegmentId);
  const bool email_draft = find_segment(context, kEmailDraftSegmentId) != nullptr;

  Json contract = Json::object();
  contract["ambientModInstructions"] = ambient ? Json(ambient->content) : Json(nullptr);
  contract["contract"] = "vask.direct_answer.v1";
  contract["userRequest"] = context.original_user_request;
  contract["userPromptContext"] =
      web ? context.original_user_request + "\n\n" + *web : context.original_user_request;
  contract["currentDateUtc"] = current_date_utc(clock);
  contract["context"] = std::move(segments);
  contract["nativeResults"] = std::move(native_results);
  contract["toolResults"] = std::move(tool_results);
  contract["workflowExecution"] =
      inputs.workflow_execution ? *inputs.workflow_execution : Json(nullptr);
  contract["responseFormat"] = email_draft ? "localized Subject line followed by email body"
                                           : "natural-language Markdown answer only";
  contract["instructions"] =
      direct_instructions(context, web.has_value(), inputs.native_receipts);
  return foundation::write_compact_json(contract);
}

}  // namespace

std::string model_contract(const ModelContractInputs& inputs,
                           const EvidenceProjections& projections,
                           const foundation::Clock& clock) {
  if (auto schema = segment_json(find_segment(inputs.context, kStructuredTextSegmentId))) {
    return structured_text_contract(inputs.context, std::move(*schema));
  }
  return direct_answer_contract(inputs, projections, clock);
}

}  // namespace vask::turns::answers
