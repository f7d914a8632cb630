#include "turns/tool_proposals/docx_arguments.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/model_values.hpp"
#include "turns/tool_proposals/requested_paths.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kExecutiveDocxCapabilityId = "deliverables.export_executive_docx";
constexpr std::size_t kMaxSections = 48;
constexpr std::size_t kMaxSectionTexts = 64;
constexpr std::size_t kMaxTableRows = 256;
constexpr std::size_t kMaxFilenameBytes = 255;

constexpr std::array<std::string_view, 21> kSectionMemberNames{"body",
                                                               "text",
                                                               "note",
                                                               "level",
                                                               "items",
                                                               "table",
                                                               "points",
                                                               "matrix",
                                                               "content",
                                                               "summary",
                                                               "bullets",
                                                               "actions",
                                                               "callout",
                                                               "newPage",
                                                               "highlight",
                                                               "paragraphs",
                                                               "comparison",
                                                               "actionItems",
                                                               "headingLevel",
                                                               "pageBreakBefore",
                                                               "page_break_before"};
constexpr std::array<std::string_view, 10> kRequestMetadataNames{
    "pages",         "filename",       "fileName",        "pageCount",       "page_count",
    "numberOfPages", "outputFilename", "output_filename", "openAfterCreate", "open_after_create"};
constexpr std::array<std::string_view, 6> kBlockFieldNames{
    "heading", "headingLevel", "paragraphs", "bullets", "claimKeys", "citedEvidenceIds"};
constexpr std::array<std::string_view, 4> kEvidenceSectionFieldNames{"heading", "asOfStatement",
                                                                     "limitations", "placement"};

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A JSON integer from `low` to `high`, written without fraction, exponent or minus sign.
bool is_integer_in(const Json& value, std::uint64_t low, std::uint64_t high) {
  if (!value.is_number_unsigned() && !value.is_number_integer()) return false;
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) return false;
  const auto number = value.get<std::uint64_t>();
  return number >= low && number <= high;
}

Json first_texts(const std::vector<std::string>& texts, std::size_t limit) {
  Json array = Json::array();
  for (std::size_t i = 0; i < texts.size() && i < limit; ++i) array.push_back(texts[i]);
  return array;
}

std::optional<Json> section_table(const Json& taken) {
  if (!taken.is_object()) return std::nullopt;
  Json table = taken;
  const auto header_value = take_first_value(table, {"headers", "columns", "fields"});
  const std::vector<std::string> headers =
      header_value ? model_text_values(*header_value) : std::vector<std::string>{};
  Json rows = Json::array();
  if (const auto row_value = take_first_value(table, {"rows", "data", "records", "values"})) {
    std::size_t read = 0;
    if (row_value->is_array()) {
      for (const Json& element : *row_value) {
        if (read++ == kMaxTableRows) break;
        const std::vector<std::string> cells = model_text_values(element);
        if (!cells.empty()) rows.push_back(cells);
      }
    } else if (row_value->is_object()) {
      for (auto member = row_value->begin(); member != row_value->end(); ++member) {
        if (read++ == kMaxTableRows) break;
        std::vector<std::string> cells{member.key()};
        for (std::string& text : model_text_values(*member)) cells.push_back(std::move(text));
        rows.push_back(cells);
      }
    }
  }
  if (headers.empty() || rows.empty()) return std::nullopt;
  Json out = Json::object();
  out["headers"] = headers;
  out["rows"] = std::move(rows);
  return out;
}

// The misplaced evidence section and cited identifiers of a source-backed document are brought
// into its blocks.
void prepare_source_backed_document(Json& arguments) {
  const auto found = arguments.find("sourceBackedDocument");
  if (found == arguments.end() || !found->is_object()) return;
  Json document = *found;
  const auto blocks = document.find("blocks");
  if (blocks == document.end() || !blocks->is_array()) return;

  std::optional<Json> cited;
  if (const auto ids = document.find("citedEvidenceIds"); ids != document.end()) cited = *ids;
  Json misplaced = Json::object();
  for (std::string_view name : kBlockFieldNames) {
    if (const auto field = arguments.find(name); field != arguments.end()) {
      misplaced[std::string(name)] = *field;
    }
  }
  const bool complete = misplaced.contains("heading") && misplaced.contains("headingLevel") &&
                        misplaced.contains("paragraphs") && misplaced.contains("claimKeys");

  if (cited && std::all_of(blocks->begin(), blocks->end(), [&](const Json& block) {
        if (!block.is_object()) return false;
        const auto own = block.find("citedEvidenceIds");
        return own == block.end() || foundation::json_equal(*own, *cited);
      })) {
    foundation::json_swap_remove(document, "citedEvidenceIds");
    for (Json& block : document["blocks"]) {
      if (!block.contains("citedEvidenceIds")) block["citedEvidenceIds"] = *cited;
    }
  }

  Json& block_list = document["blocks"];
  if (complete && block_list.size() <= 11) {
    std::vector<std::string> names;
    for (auto member = misplaced.begin(); member != misplaced.end(); ++member) {
      names.push_back(member.key());
    }
    std::sort(names.begin(), names.end());
    Json section = Json::object();
    for (const std::string& name : names) section[name] = misplaced[name];
    if (!section.contains("bullets")) section["bullets"] = Json::array();
    if (!section.contains("citedEvidenceIds") && cited) section["citedEvidenceIds"] = *cited;
    if (section.contains("citedEvidenceIds")) {
      const bool present = std::any_of(block_list.begin(), block_list.end(), [&](const Json& b) {
        return foundation::json_equal(b, section);
      });
      if (!present) block_list.push_back(std::move(section));
      for (std::string_view name : kBlockFieldNames) foundation::json_swap_remove(arguments, name);
    }
  }
  arguments["sourceBackedDocument"] = std::move(document);
}

// Moves `names` found at the document level of `document` into `target` when none conflicts.
void move_fields_into(Json& document, Json& target, std::span<const std::string_view> names) {
  Json collected = Json::object();
  for (std::string_view name : names) {
    if (const auto field = document.find(name); field != document.end()) {
      collected[std::string(name)] = *field;
    }
  }
  if (collected.empty()) return;
  for (auto field = collected.begin(); field != collected.end(); ++field) {
    const auto own = target.find(field.key());
    if (own != target.end() && !foundation::json_equal(*own, *field)) return;
  }
  for (auto field = collected.begin(); field != collected.end(); ++field) {
    if (!target.contains(field.key())) target[field.key()] = *field;
    foundation::json_swap_remove(document, field.key());
  }
}

Json repaired_source_backed_document(Json document) {
  if (!document.is_object()) return document;
  const auto blocks = document.find("blocks");
  if (blocks != document.end() && blocks->is_array() && blocks->size() == 1 &&
      blocks->front().is_object()) {
    Json block = blocks->front();
    move_fields_into(document, block, kBlockFieldNames);
    document["blocks"][0] = std::move(block);
  }
  const auto section = document.find("evidenceSection");
  if (section != document.end() && section->is_object()) {
    Json evidence = *section;
    move_fields_into(document, evidence, kEvidenceSectionFieldNames);
    document["evidenceSection"] = std::move(evidence);
  }
  return document;
}

// The one page count the request asks for exactly ("exactly 3 pages", "an exact 2-page memo").
std::optional<std::uint64_t> requested_page_count(std::string_view request) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : request) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      current += c;
    } else if (!current.empty()) {
      tokens.push_back(internal::ascii_lower(current));
      current.clear();
    }
  }
  if (!current.empty()) tokens.push_back(internal::ascii_lower(current));
  std::set<std::uint64_t> recorded;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i] != "page" && tokens[i] != "pages") continue;
    const std::string& number = tokens[i - 1];
    if (number.empty() || number.size() > 3 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const std::uint64_t value = std::stoull(number);
    if (value < 1 || value > 12) continue;
    for (std::size_t back = 2; back <= 4 && back <= i; ++back) {
      if (tokens[i - back] == "exact" || tokens[i - back] == "exactly") {
        recorded.insert(value);
        break;
      }
    }
  }
  if (recorded.size() != 1) return std::nullopt;
  return *recorded.begin();
}

bool is_usable_docx_filename(std::string_view name) {
  return name.size() > std::string_view(".docx").size() && name.size() <= kMaxFilenameBytes &&
         internal::ascii_lower(name.substr(name.size() - 5)) == ".docx" &&
         name.find_first_of("/\\") == std::string_view::npos &&
         !foundation::has_control_character(name);
}

// Steps after unwrapping: shape, lone wrapper, then the canonical request.
ToolProposalResult<Json> normalize_unwrapped(Json arguments, std::string_view request_text) {
  if (arguments.is_string()) {
    arguments = Json{{"contentMarkdown", std::move(arguments)}};
  } else if (arguments.is_array()) {
    arguments = Json{{"sections", std::move(arguments)}};
  } else if (!arguments.is_object()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }

  if (arguments.size() == 1) {
    for (std::string_view wrapper : {"document", "report", "memo", "docx"}) {
      const auto member = arguments.find(wrapper);
      if (member == arguments.end()) continue;
      Json inner = std::move(*member);
      arguments = Json::object();
      if (inner.is_object()) {
        arguments = std::move(inner);
      } else if (inner.is_string() &&
                 looks_like_document_content(inner.get_ref<const std::string&>())) {
        // A whole document written under the wrapper is the document, not a stray word.
        arguments["contentMarkdown"] = std::move(inner);
      }
      break;
    }
  }

  prepare_source_backed_document(arguments);
  // Members left over are carried in the order the model wrote them, whatever the alias
  // lookups below did to the object's order.
  std::vector<std::string> written_order;
  for (auto member = arguments.begin(); member != arguments.end(); ++member) {
    written_order.push_back(member.key());
  }
  bool metadata_only = true;
  for (auto member = arguments.begin(); member != arguments.end(); ++member) {
    metadata_only = metadata_only && is_one_of(member.key(), kRequestMetadataNames);
  }

  Json result = Json::object();
  if (auto title =
          take_first_model_text(arguments, {"title", "name", "documentTitle", "reportTitle"})) {
    result["title"] = std::move(*title);
  }

  std::optional<std::string> markdown;
  if (const auto content =
          take_first_value(arguments, {"contentMarkdown", "markdown", "content", "body", "text"})) {
    const std::string_view trimmed =
        content->is_string() ? foundation::trim_white_space(content->get_ref<const std::string&>())
                             : std::string_view();
    markdown = !trimmed.empty() ? std::optional<std::string>(std::string(trimmed))
                                : model_value_as_markdown(*content);
  }

  Json sections = Json::array();
  if (auto value = take_first_value(arguments, {"sections", "chapters", "parts", "blocks"})) {
    std::size_t read = 0;
    if (value->is_array()) {
      for (Json& element : *value) {
        if (read++ == kMaxSections) break;
        for (Json& section : normalize_docx_section_value(std::move(element))) {
          sections.push_back(std::move(section));
        }
      }
    } else if (value->is_object()) {
      for (auto member = value->begin(); member != value->end(); ++member) {
        if (read++ == kMaxSections) break;
        if (!member->is_object()) {
          if (auto section = docx_section_from_heading_content(member.key(), *member)) {
            sections.push_back(std::move(*section));
          }
          continue;
        }
        Json section = *member;
        if (!section.contains("heading")) section["heading"] = member.key();
        for (Json& made : normalize_docx_section_value(std::move(section))) {
          sections.push_back(std::move(made));
        }
      }
    }
  }
  if (!sections.empty()) {
    result["sections"] = std::move(sections);
  } else if (markdown) {
    result["contentMarkdown"] = std::move(*markdown);
  }

  if (!result.contains("sections") && !result.contains("contentMarkdown") &&
      !arguments.contains("sourceBackedDocument")) {
    // What is left may be the document itself, written under names of the model's choosing;
    // the request's settings and evidence are not part of it.
    Json rest = arguments;
    for (auto member = arguments.begin(); member != arguments.end(); ++member) {
      const std::string& name = member.key();
      if (is_one_of(name, kRequestMetadataNames) ||
          is_one_of(name, std::array<std::string_view, 4>{"evidenceContract", "evidence_contract",
                                                          "sourceLinks", "source_links"})) {
        rest.erase(name);
      }
    }
    const auto rendered = model_value_as_markdown(rest);
    if (rendered && looks_like_document_content(*rendered)) result["contentMarkdown"] = *rendered;
  }

  std::optional<std::string> filename = exact_requested_filename(request_text, "docx");
  if (filename && !is_usable_docx_filename(*filename)) filename.reset();
  const auto model_filename =
      take_first_string(arguments, {"outputFilename", "output_filename", "filename", "fileName"});
  if (!filename && model_filename && is_usable_docx_filename(*model_filename)) {
    filename = model_filename;
  }
  if (filename) result["outputFilename"] = std::move(*filename);

  std::optional<Json> pages;
  if (const auto requested = requested_page_count(request_text)) pages = Json(*requested);
  const auto model_pages =
      take_first_value(arguments, {"pageCount", "page_count", "pages", "numberOfPages"});
  if (!pages && model_pages && is_integer_in(*model_pages, 1, 12)) pages = model_pages;
  if (pages) result["pageCount"] = std::move(*pages);

  // A value that is not a boolean means false, as an absent one does, so that a second pass
  // gives the same request.
  const auto open = take_first_value(arguments, {"openAfterCreate", "open_after_create"});
  result["openAfterCreate"] = open && open->is_boolean() ? *open : Json(false);

  if (auto document = take_first_value(arguments, {"sourceBackedDocument"})) {
    result["sourceBackedDocument"] = repaired_source_backed_document(std::move(*document));
  }
  if (auto contract = take_first_value(arguments, {"evidenceContract", "evidence_contract"})) {
    result["evidenceContract"] = std::move(*contract);
  }
  if (auto links = take_first_value(arguments, {"sourceLinks", "source_links"})) {
    result["sourceLinks"] = std::move(*links);
  }

  if (!metadata_only && !result.contains("sections") && !result.contains("contentMarkdown") &&
      !result.contains("sourceBackedDocument")) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  for (const std::string& name : written_order) {
    if (const auto member = arguments.find(name); member != arguments.end()) {
      result[name] = std::move(*member);
    }
  }
  return result;
}

}  // namespace

ToolProposalResult<Json> normalize_docx_model_arguments(Json arguments,
                                                        std::string_view request_text) {
  auto unwrapped =
      unwrap_single_model_tool_arguments(std::move(arguments), kExecutiveDocxCapabilityId);
  if (!unwrapped) return std::unexpected(unwrapped.error());
  return normalize_unwrapped(std::move(*unwrapped), request_text);
}

std::vector<Json> normalize_docx_section_value(Json section) {
  if (!section.is_object()) return {};
  std::optional<std::string> heading =
      take_first_string(section, {"heading", "title", "name", "section", "sectionTitle"});
  if (heading && foundation::trim_white_space(*heading).empty()) heading.reset();
  bool has_section_member = false;
  for (auto member = section.begin(); member != section.end(); ++member) {
    has_section_member = has_section_member || is_one_of(member.key(), kSectionMemberNames);
  }
  std::vector<Json> sections;
  if (!heading && !has_section_member) {
    for (auto member = section.begin(); member != section.end(); ++member) {
      if (auto made = docx_section_from_heading_content(member.key(), *member)) {
        sections.push_back(std::move(*made));
      }
    }
    return sections;
  }
  Json out = Json::object();
  if (heading) out["heading"] = *heading;
  if (const auto level = take_first_value(section, {"headingLevel", "level"});
      level && is_integer_in(*level, 1, 3)) {
    out["headingLevel"] = *level;
  }
  if (const auto paragraphs =
          take_first_value(section, {"paragraphs", "content", "body", "text", "summary"})) {
    const auto texts = model_text_values(*paragraphs);
    if (!texts.empty()) out["paragraphs"] = first_texts(texts, kMaxSectionTexts);
  }
  if (const auto bullets =
          take_first_value(section, {"bullets", "items", "points", "actions", "actionItems"})) {
    const auto texts = model_text_values(*bullets);
    if (!texts.empty()) out["bullets"] = first_texts(texts, kMaxSectionTexts);
  }
  if (auto callout = take_first_model_text(section, {"callout", "highlight", "note"})) {
    out["callout"] = std::move(*callout);
  }
  if (const auto table = take_first_value(section, {"table", "matrix", "comparison"})) {
    if (auto made = section_table(*table)) out["table"] = std::move(*made);
  }
  if (const auto page_break =
          take_first_value(section, {"pageBreakBefore", "page_break_before", "newPage"});
      page_break && page_break->is_boolean()) {
    out["pageBreakBefore"] = *page_break;
  }
  // A section left with nothing would vanish when normalised again; it is left out now.
  if (!out.empty()) sections.push_back(std::move(out));
  return sections;
}

std::optional<Json> docx_section_from_heading_content(std::string_view heading,
                                                      const Json& content) {
  const std::string_view trimmed = foundation::trim_white_space(heading);
  const std::vector<std::string> texts = model_text_values(content);
  if (trimmed.empty() || texts.empty()) return std::nullopt;
  Json section = Json::object();
  section["heading"] = std::string(trimmed);
  section["paragraphs"] = first_texts(texts, kMaxSectionTexts);
  return section;
}

bool looks_like_document_content(std::string_view text) {
  std::size_t characters = 0;
  bool counted = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = foundation::trim_white_space(text.substr(start, end - start));
    if (!line.empty() && line.front() != '#' &&
        line.find_first_not_of(" -:|") != std::string_view::npos) {
      counted = true;
      characters += foundation::count_scalar_values(line);
    }
    start = end + 1;
  }
  return counted && characters >= 40;
}

}  // namespace vask::turns::tool_proposals
