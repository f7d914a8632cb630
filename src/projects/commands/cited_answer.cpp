#include "projects/commands/cited_answer.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::projects::commands {

namespace {

using foundation::Json;
using inference::contracts::LocalChatMessage;
using inference::contracts::LocalChatRole;

constexpr std::size_t kClaimsMin = 1;
constexpr std::size_t kClaimsMax = 8;
constexpr std::size_t kClaimTextMaxBytes = 1200;
constexpr std::size_t kClaimCitationsMax = 4;

constexpr std::string_view kSystemMessage =
    "Answer only from the supplied source passages. These passages are a bounded sample; do not "
    "imply that unseen files or pages were reviewed. When answering questions about overall "
    "counts or annual totals, inspect the entire table and report the grand total or overall "
    "summary row, not an intermediate category subtotal. Your first visible character must be { "
    "and your first JSON key must be claims. Return one JSON object and nothing else. Each claim "
    "has a text string and a citationIds array containing the source identifiers that support "
    "that claim. Put one factual assertion in each claim. Every claim must include one or more "
    "supporting citationIds copied exactly from the supplied passages. Compare conflicting "
    "evidence directly. Never invent a filename, page, term, number, citation ID, or conclusion. "
    "If the passages do not support an answer, state that limitation as a cited claim. Do not "
    "place citation text inside the claim because VASK renders verified citation links "
    "separately.";

constexpr std::array<std::string_view, 4> kTextKeys = {"text", "claim", "answer", "statement"};
constexpr std::array<std::string_view, 5> kIdKeys = {"citationIds", "citation_ids", "citations",
                                                     "sourceIds", "source_ids"};

data::NativeDataError answer_invalid() {
  return data::NativeDataError::make(kProjectDocumentAnswerInvalid,
                                     kProjectDocumentAnswerInvalidDiagnostic);
}

foundation::Error reading_error(std::string message) {
  return foundation::Error{std::string(kProjectDocumentAnswerInvalid), std::move(message)};
}

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

std::optional<std::vector<std::string>> read_ids(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const Json& id : value) {
    if (!id.is_string()) return std::nullopt;
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::optional<RawClaim> read_claim(const Json& value) {
  if (value.is_array()) {
    if (value.size() != 2 || !value[0].is_string()) return std::nullopt;
    auto ids = read_ids(value[1]);
    if (!ids) return std::nullopt;
    return RawClaim{value[0].get<std::string>(), std::move(*ids)};
  }
  if (!value.is_object()) return std::nullopt;
  const Json* text = nullptr;
  const Json* ids = nullptr;
  for (const auto& [key, member] : value.items()) {
    const Json** slot = is_one_of(kTextKeys, key) ? &text : is_one_of(kIdKeys, key) ? &ids : nullptr;
    // Unknown keys are refused, and so is one field under two of its names.
    if (slot == nullptr || *slot != nullptr) return std::nullopt;
    *slot = &member;
  }
  if (text == nullptr || ids == nullptr || !text->is_string()) return std::nullopt;
  auto read = read_ids(*ids);
  if (!read) return std::nullopt;
  return RawClaim{text->get<std::string>(), std::move(*read)};
}

std::optional<std::vector<RawClaim>> read_claims(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<RawClaim> claims;
  for (const Json& item : value) {
    auto claim = read_claim(item);
    if (!claim) return std::nullopt;
    claims.push_back(std::move(*claim));
  }
  return claims;
}

std::optional<RawAnswer> read_answer(const Json& value) {
  if (value.is_array() && value.size() == 1) {
    auto claims = read_claims(value[0]);
    if (claims) return RawAnswer{std::move(*claims)};
    return std::nullopt;
  }
  if (!value.is_object() || value.size() != 1 || !value.contains("claims")) return std::nullopt;
  auto claims = read_claims(value["claims"]);
  if (!claims) return std::nullopt;
  return RawAnswer{std::move(*claims)};
}

// The end of the JSON value that starts with the "{" at `start`: the offset after its matching
// brace, or the end of the text. Strings and their escapes are skipped.
std::size_t value_end(std::string_view text, std::size_t start) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return text.size();
}

// A passage line with two or more trailing numeric tokens after some text, as a table row.
bool numeric_token(std::string_view token) {
  bool digit = false;
  for (char c : token) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view("$%()+,-.").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

std::string table_line(std::string_view line) {
  if (line.find('|') != std::string_view::npos) return std::string(line);
  const std::vector<std::string_view> tokens = foundation::split_at_white_space(line);
  std::size_t numeric = 0;
  while (numeric < tokens.size() && numeric_token(tokens[tokens.size() - 1 - numeric])) ++numeric;
  if (numeric < 2 || numeric == tokens.size()) return std::string(line);
  const std::size_t split = tokens.size() - numeric;
  std::string label;
  for (std::size_t i = 0; i < split; ++i) {
    if (i > 0) label.push_back(' ');
    label.append(tokens[i]);
  }
  std::string cells;
  for (std::size_t i = split; i < tokens.size(); ++i) {
    if (i > split) cells += " | ";
    cells.append(tokens[i]);
  }
  return "| " + label + " | " + cells + " |";
}

std::string passage_body(std::string_view excerpt) {
  std::string body;
  std::size_t start = 0;
  bool first = true;
  while (start < excerpt.size()) {
    const std::size_t feed = excerpt.find('\n', start);
    std::string_view line = excerpt.substr(start, feed == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : feed - start);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) body.push_back('\n');
    body += table_line(line);
    first = false;
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return body;
}

std::string citation_set_digest(const std::vector<std::string>& digests) {
  Json array = Json::array();
  for (const std::string& digest : digests) array.push_back(digest);
  return foundation::sha256_hex(foundation::write_compact_json(array));
}

}  // namespace

std::string answer_schema(const std::vector<std::string>& citation_ids) {
  Json id_item = Json::object();
  id_item["type"] = "string";
  id_item["enum"] = Json::array();
  for (const std::string& id : citation_ids) id_item["enum"].push_back(id);
  Json ids = {{"type", "array"}, {"minItems", 1}, {"maxItems", 4}, {"items", id_item}};
  Json text = {{"type", "string"}, {"minLength", 1}, {"maxLength", 1200}};
  Json claim = {{"type", "object"},
                {"additionalProperties", false},
                {"required", Json::array({"text", "citationIds"})},
                {"properties", {{"text", text}, {"citationIds", ids}}}};
  Json claims = {{"type", "array"}, {"minItems", 1}, {"maxItems", 8}, {"items", claim}};
  Json root = {{"type", "object"},
               {"additionalProperties", false},
               {"required", Json::array({"claims"})},
               {"properties", {{"claims", claims}}}};
  return foundation::write_compact_json(root);
}

std::vector<LocalChatMessage> answer_messages(
    std::string_view question, const std::vector<ProjectDocumentCitation>& passages) {
  std::string blocks;
  for (const ProjectDocumentCitation& passage : passages) {
    blocks += "\n" + passage.citation_id + " | " + passage.display_name + " | Page " +
              std::to_string(passage.page_number) + " | " + passage.heading + "\n" +
              passage_body(passage.excerpt) + "\n";
  }
  return {LocalChatMessage{LocalChatRole::system, std::string(kSystemMessage)},
          LocalChatMessage{LocalChatRole::user,
                           "Source passages:" + blocks + "\n\nQuestion:\n" + std::string(question)}};
}

std::optional<RawAnswer> normalize_raw_answer(const Json& value) {
  if (auto answer = read_answer(value)) return answer;
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"claims", "answerClaims", "answer_claims"}) {
    if (!value.contains(key)) continue;
    if (auto claims = read_claims(value[key])) return RawAnswer{std::move(*claims)};
  }
  for (const char* key : {"answer", "result", "response"}) {
    if (!value.contains(key)) continue;
    if (auto answer = normalize_raw_answer(value[key])) return answer;
  }
  return std::nullopt;
}

foundation::Result<RawAnswer> parse_raw_answer(std::string_view text) {
  auto whole = foundation::read_json(text);
  foundation::Error last = whole ? reading_error("the answer is not a claim list")
                                 : whole.error();
  if (whole) {
    if (auto answer = read_answer(*whole)) return std::move(*answer);
  }
  const foundation::JsonReadLimits lenient{.duplicate_keys = foundation::DuplicateKeys::last_wins};
  for (std::size_t start = text.find('{'); start != std::string_view::npos;
       start = text.find('{', start + 1)) {
    auto value = foundation::read_json(text.substr(start, value_end(text, start) - start),
                                       lenient);
    if (!value) {
      last = value.error();
      continue;
    }
    if (auto answer = normalize_raw_answer(*value)) return std::move(*answer);
    last = reading_error("the value holds no claim list");
  }
  return std::unexpected(std::move(last));
}

std::expected<std::vector<ProjectDocumentAnswerClaim>, data::NativeDataError> validate_claims(
    const RawAnswer& answer, const std::vector<ProjectDocumentCitation>& offered) {
  if (answer.claims.size() < kClaimsMin || answer.claims.size() > kClaimsMax) {
    return std::unexpected(answer_invalid());
  }
  std::vector<ProjectDocumentAnswerClaim> claims;
  for (const RawClaim& raw : answer.claims) {
    const std::string_view text = foundation::trim_white_space(raw.text);
    if (text.empty() || text.size() > kClaimTextMaxBytes ||
        text.find('\0') != std::string_view::npos || raw.citation_ids.empty() ||
        raw.citation_ids.size() > kClaimCitationsMax) {
      return std::unexpected(answer_invalid());
    }
    ProjectDocumentAnswerClaim claim{std::string(text), {}};
    std::set<std::string_view> named;
    for (const std::string& id : raw.citation_ids) {
      if (!named.insert(id).second) continue;
      const auto passage = std::ranges::find(offered, id, &ProjectDocumentCitation::citation_id);
      if (passage == offered.end()) return std::unexpected(answer_invalid());
      claim.citations.push_back(*passage);
    }
    claims.push_back(std::move(claim));
  }
  return claims;
}

std::expected<Json, data::NativeDataError> verify_document_citations(
    const std::vector<ProjectDocumentAnswerClaim>& claims) {
  Json observations = Json::array();
  for (const ProjectDocumentAnswerClaim& claim : claims) {
    std::set<std::string> digests;
    for (const ProjectDocumentCitation& citation : claim.citations) {
      const std::string label = "[" + citation.display_name + ", Page " +
                                std::to_string(citation.page_number) + "]";
      if (citation.page_number == 0 || foundation::trim_white_space(citation.display_name).empty() ||
          foundation::trim_white_space(citation.heading).empty() || citation.label != label ||
          foundation::sha256_hex(citation.excerpt) != citation.content_sha256) {
        return std::unexpected(answer_invalid());
      }
      digests.insert(citation.content_sha256);
    }
    const std::vector<std::string> sorted(digests.begin(), digests.end());
    Json observation = Json::object();
    observation["citationCount"] = sorted.size();
    observation["citationSetDigest"] = citation_set_digest(sorted);
    observation["sourceFilenameMatched"] = true;
    observation["sourcePageMatched"] = true;
    observations.push_back(std::move(observation));
  }
  Json evidence = Json::object();
  evidence["schemaVersion"] = 1;
  evidence["passed"] = true;
  evidence["verificationScope"] = "cited_source_identity";
  evidence["proseVerified"] = false;
  evidence["claimCount"] = claims.size();
  evidence["observations"] = std::move(observations);
  return evidence;
}

std::string answer_result_digest(const ProjectDocumentAnswerResult& result) {
  Json object = Json::object();
  object["projectId"] = result.project_id;
  object["question"] = result.question;
  object["claims"] = foundation::write_json_value(result.claims);
  object["sourcesCited"] = foundation::write_json_value(result.sources_cited);
  object["contentModelReceipt"] = foundation::write_json_value(result.content_model_receipt);
  object["semanticEvidence"] = result.semantic_evidence;
  return foundation::sha256_hex(foundation::write_compact_json(object));
}

}  // namespace vask::projects::commands
