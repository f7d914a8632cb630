#include "turns/selection/requested_structure.hpp"

#include <exception>
#include <variant>

#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using execution::compilers::RequestedFormulaConstraintV1;
using execution::compilers::RequestedFormulaKindV1;
using execution::compilers::VerbatimRequestConstraintV1;
using foundation::Json;

constexpr char kTitlePath[] = "$.requestedStructure.title";

std::string element_path(std::string_view list, std::size_t index, std::string_view suffix = {}) {
  return "$.requestedStructure." + std::string(list) + "[" + std::to_string(index) + "]" +
         std::string(suffix);
}

// Where one checked phrase goes. Returns false when the phrase was malformed.
struct PhraseSink {
  ParsedRequestedStructure& parsed;

  // The bound constraint, or nothing when the phrase was reduced (its reduction recorded) or
  // malformed (`malformed` set).
  std::optional<VerbatimRequestConstraintV1> take(const RequestFactOutcome& outcome,
                                                  bool& malformed) {
    if (std::holds_alternative<MalformedRequestFact>(outcome)) {
      malformed = true;
      return std::nullopt;
    }
    if (const auto* reduction = std::get_if<DeliverableReductionV1>(&outcome)) {
      parsed.reductions.push_back(*reduction);
      return std::nullopt;
    }
    const auto& bound = std::get<BoundRequestFact>(outcome);
    parsed.bindings.push_back(bound.receipt);
    return bound.constraint;
  }
};

std::optional<RequestedFormulaKindV1> formula_kind(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text == "aggregate_sum") return RequestedFormulaKindV1::aggregate_sum;
  if (text == "percentage_of") return RequestedFormulaKindV1::percentage_of;
  if (text == "total_of") return RequestedFormulaKindV1::total_of;
  return std::nullopt;
}

// One formula element. Returns false when it is malformed; `kept` holds the formula unless it
// was dropped. Receipts and reductions are appended as the phrases are checked.
bool parse_requested_formula_constraint(const Json& element, MappedRequestText& request,
                                        std::size_t index, PhraseSink& sink,
                                        std::optional<RequestedFormulaConstraintV1>& kept) {
  kept.reset();
  if (!element.is_object() || element.size() != 3 || !element.contains("requestPhrase")) {
    return false;
  }
  bool malformed = false;
  const auto phrase = sink.take(
      parse_verbatim_request_constraint(element["requestPhrase"], request,
                                        element_path("formulas", index, ".requestPhrase")),
      malformed);
  if (malformed) return false;
  if (!phrase) return true;  // dropped before kind and percentage are looked at

  const auto kind = element.contains("kind") ? formula_kind(element["kind"]) : std::nullopt;
  if (!kind || !element.contains("percentage")) return false;

  const std::string percentage_path = element_path("formulas", index, ".percentage");
  const Json& percentage_value = element["percentage"];
  if (percentage_value.is_null()) {
    if (*kind == RequestedFormulaKindV1::percentage_of) {
      sink.parsed.reductions.push_back(request_fact_reduction(percentage_path, kRequestFactAbsent));
      return true;
    }
    kept = RequestedFormulaConstraintV1{*phrase, *kind, std::nullopt};
    return true;
  }
  const auto percentage = sink.take(
      parse_verbatim_request_constraint(percentage_value, request, percentage_path), malformed);
  if (malformed) return false;
  if (!percentage) return true;
  if (*kind != RequestedFormulaKindV1::percentage_of) {
    sink.parsed.reductions.push_back(request_fact_reduction(percentage_path, kRequestFactAbsent));
    return true;
  }
  kept = RequestedFormulaConstraintV1{*phrase, *kind, *percentage};
  return true;
}

// Reads headings or exactSentences into `out`. Returns false when the member is present but not
// an array, or an element is malformed.
bool parse_phrase_list(const Json& structure, std::string_view key, MappedRequestText& request,
                       PhraseSink& sink, std::vector<VerbatimRequestConstraintV1>& out) {
  const auto member = structure.find(key);
  if (member == structure.end()) return true;
  if (!member->is_array()) return false;
  for (std::size_t i = 0; i < member->size(); ++i) {
    bool malformed = false;
    auto phrase = sink.take(
        parse_verbatim_request_constraint((*member)[i], request, element_path(key, i)), malformed);
    if (malformed) return false;
    if (phrase) out.push_back(std::move(*phrase));
  }
  return true;
}

// The trimmed text of the first line of `markdown` that starts with "# " and has text after it.
std::optional<std::string> first_top_heading(std::string_view markdown) {
  while (!markdown.empty()) {
    const std::size_t newline = markdown.find('\n');
    std::string_view line = markdown.substr(0, newline);
    markdown =
        newline == std::string_view::npos ? std::string_view{} : markdown.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("# ")) continue;
    const std::string_view heading = foundation::trim_white_space(line.substr(2));
    if (!heading.empty()) return std::string(heading);
  }
  return std::nullopt;
}

bool ends_with_ascii_case_insensitive(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

// A name that stays inside the folder it is written to: no separator, no "." or "..", no
// control character.
bool is_plain_path_component(std::string_view name) {
  return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && !foundation::has_control_character(name);
}

}  // namespace

std::optional<ParsedRequestedStructure> parse_requested_office_structure(const Json& container,
                                                                         std::string_view request) {
  if (!container.is_object()) return std::nullopt;
  const auto found = container.find("requestedStructure");
  if (found == container.end() || !found->is_object()) return std::nullopt;
  const Json& structure = *found;

  ParsedRequestedStructure parsed;
  PhraseSink sink{parsed};
  MappedRequestText mapped(request);

  if (const auto title = structure.find("title"); title != structure.end() && !title->is_null()) {
    bool malformed = false;
    parsed.structure.title =
        sink.take(parse_verbatim_request_constraint(*title, mapped, kTitlePath), malformed);
    if (malformed) return std::nullopt;
  }
  if (!parse_phrase_list(structure, "headings", mapped, sink, parsed.structure.headings) ||
      !parse_phrase_list(structure, "exactSentences", mapped, sink,
                         parsed.structure.exactSentences)) {
    return std::nullopt;
  }
  if (const auto formulas = structure.find("formulas"); formulas != structure.end()) {
    if (!formulas->is_array()) return std::nullopt;
    for (std::size_t i = 0; i < formulas->size(); ++i) {
      std::optional<RequestedFormulaConstraintV1> kept;
      if (!parse_requested_formula_constraint((*formulas)[i], mapped, i, sink, kept)) {
        return std::nullopt;
      }
      if (kept) parsed.structure.formulas.push_back(std::move(*kept));
    }
  }
  if (parsed.structure.headings.size() > kRequestedStructureMaxEntries ||
      parsed.structure.exactSentences.size() > kRequestedStructureMaxEntries ||
      parsed.structure.formulas.size() > kRequestedStructureMaxEntries) {
    return std::nullopt;
  }
  return parsed;
}

void normalize_adjacent_document_title(ParsedRequestedStructure& parsed,
                                       const std::optional<Json>& arguments,
                                       std::string_view request, bool docx_selected) {
  for (const RequestFactBindingReceiptV1& receipt : parsed.bindings) {
    if (receipt.schema_path == kTitlePath) return;
  }
  for (const DeliverableReductionV1& reduction : parsed.reductions) {
    if (reduction.schema_path == kTitlePath) return;
  }
  if (!docx_selected || !arguments || !arguments->is_object() || parsed.structure.title) return;

  std::optional<std::string> candidate;
  if (const auto title = arguments->find("title");
      title != arguments->end() && title->is_string()) {
    candidate = title->get<std::string>();
  } else if (const auto markdown = arguments->find("contentMarkdown");
             markdown != arguments->end() && markdown->is_string()) {
    candidate = first_top_heading(markdown->get_ref<const std::string&>());
  }
  if (!candidate) return;

  PhraseSink sink{parsed};
  bool malformed = false;
  parsed.structure.title = sink.take(
      parse_verbatim_request_constraint(Json::object({{"value", *candidate}}), request, kTitlePath),
      malformed);
}

std::expected<void, std::string> bind_requested_office_request(
    tool_proposals::CapabilityToolProposalEnvelope& envelope,
    const std::optional<std::string>& requested_filename,
    const std::optional<execution::compilers::RequestedOfficeStructureV1>& structure) {
  tool_proposals::CapabilityToolProposal* proposal = nullptr;
  for (auto& candidate : envelope.proposals) {
    if (candidate.capability_id == kExecutiveDocxCapability ||
        candidate.capability_id == kFinancialXlsxCapability) {
      proposal = &candidate;
      break;
    }
  }
  if (proposal == nullptr) return {};
  const bool word = proposal->capability_id == kExecutiveDocxCapability;

  if (structure) {
    const bool fits =
        word ? structure->formulas.empty() : !structure->title && structure->headings.empty();
    if (!fits) {
      return std::unexpected(
          "requested Office structure does not match the selected Office format");
    }
  }
  if (!proposal->arguments.is_object()) {
    return std::unexpected("the accepted Office proposal arguments are not an object");
  }
  if (requested_filename) {
    const std::string_view name = *requested_filename;
    if (name.size() < 5 || !is_plain_path_component(name) ||
        !ends_with_ascii_case_insensitive(name, word ? ".docx" : ".xlsx")) {
      return std::unexpected("requested Office filename does not match the selected Office format");
    }
    proposal->arguments["outputFilename"] = *requested_filename;
  }
  if (structure) {
    try {
      proposal->arguments["requestedOfficeStructure"] = foundation::write_json_value(*structure);
    } catch (const std::exception&) {
      return std::unexpected("the requested Office structure could not be serialized");
    }
  }
  return {};
}

}  // namespace vask::turns::selection
