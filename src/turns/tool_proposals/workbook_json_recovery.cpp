#include "turns/tool_proposals/workbook_json_recovery.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"
#include "turns/tool_proposals/json_extraction.hpp"
#include "turns/tool_proposals/json_repair.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxRepairCandidates = 16;
constexpr std::array<std::string_view, 8> kSalvageKeys{
    "sheetName",      "headers",          "rows",           "formulas", "note",
    "outputFilename", "additionalSheets", "openAfterCreate"};

std::optional<Json> parse_tolerant(std::string_view text) {
  foundation::JsonReadLimits limits;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  auto parsed = foundation::read_json(text, limits);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<Json> parse_or_repair(std::string_view text) {
  if (auto parsed = parse_tolerant(text)) return parsed;
  if (const auto repaired = repair_bounded_json(text)) return parse_tolerant(*repaired);
  return std::nullopt;
}

// The end (one past) of the bracketed value opening at `open`, counting only its own kind of
// bracket and skipping strings; nothing when the text ends first.
std::optional<std::size_t> matching_close(std::string_view text, std::size_t open) {
  const char opener = text[open];
  const char closer = opener == '[' ? ']' : '}';
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == opener) {
      ++depth;
    } else if (c == closer && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

std::size_t skip_white_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const std::string_view unit = foundation::unit_at(text, i);
    if (!internal::is_white_space_unit(unit)) break;
    i += unit.size();
  }
  return i;
}

std::optional<Json> salvaged_value(std::string_view text, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  const std::size_t found = text.find(quoted);
  if (found == std::string_view::npos) return std::nullopt;
  const std::size_t colon = text.find(':', found + quoted.size());
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t start = skip_white_space(text, colon + 1);
  if (start >= text.size()) return std::nullopt;
  const char first = text[start];
  if (first == '"') {
    const auto token = tokenize_relaxed_json_string(text, start);
    if (!token) return std::nullopt;
    return parse_tolerant(token->text);
  }
  if (first == '[' || first == '{') {
    const auto end = matching_close(text, start);
    if (!end) return std::nullopt;
    return parse_or_repair(text.substr(start, *end - start));
  }
  std::size_t end = start;
  while (end < text.size()) {
    const std::string_view unit = foundation::unit_at(text, end);
    if (internal::is_white_space_unit(unit) || unit == "," || unit == "]" || unit == "}") break;
    end += unit.size();
  }
  return parse_tolerant(text.substr(start, end - start));
}

std::optional<Json> salvaged_workbook(std::string_view text) {
  Json object = Json::object();
  for (std::string_view key : kSalvageKeys) {
    if (auto value = salvaged_value(text, key)) object[std::string(key)] = std::move(*value);
  }
  const auto is_array = [&](const char* key) {
    return object.contains(key) && object[key].is_array();
  };
  if (is_array("rows") && (is_array("headers") || is_array("formulas"))) return object;
  return std::nullopt;
}

void add_candidate(std::vector<std::string_view>& candidates, std::string_view slice) {
  if (candidates.size() >= kMaxRepairCandidates) return;
  if (std::find(candidates.begin(), candidates.end(), slice) == candidates.end()) {
    candidates.push_back(slice);
  }
}

std::vector<std::string_view> repair_candidates(std::string_view text) {
  std::vector<std::string_view> candidates;
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (starts_and_ends_like_json(trimmed)) add_candidate(candidates, trimmed);

  std::size_t search = 0;
  while (candidates.size() < kMaxRepairCandidates) {
    const std::size_t opening = text.find("```", search);
    if (opening == std::string_view::npos) break;
    const std::size_t closing = text.find("```", opening + 3);
    if (closing == std::string_view::npos) break;
    if (const auto body =
            supported_json_fence_body(text.substr(opening + 3, closing - opening - 3));
        body && starts_and_ends_like_json(*body)) {
      add_candidate(candidates, *body);
    }
    search = closing + 3;
  }

  const std::size_t last_brace = text.rfind('}');
  const std::size_t last_bracket = text.rfind(']');
  for (std::size_t i = 0; i < text.size() && candidates.size() < kMaxRepairCandidates; ++i) {
    if (text[i] != '{' && text[i] != '[') continue;
    const std::size_t last = text[i] == '{' ? last_brace : last_bracket;
    if (last == std::string_view::npos || last < i) continue;
    const std::string_view slice = foundation::trim_white_space(text.substr(i, last - i + 1));
    if (slice.size() > kMaxRecoveredAnswerBytes) continue;
    add_candidate(candidates, slice);
  }
  return candidates;
}

bool is_structure(const Json& value) { return value.is_object() || value.is_array(); }

}  // namespace

std::optional<Json> bounded_xlsx_json_value(std::string_view answer) {
  if (answer.size() > kMaxRecoveredAnswerBytes) return std::nullopt;
  if (answer.find("\"capabilityId\"") == std::string_view::npos &&
      answer.find("\"proposals\"") == std::string_view::npos) {
    if (auto salvaged = salvaged_workbook(answer)) return salvaged;
  }
  if (const auto structure = bounded_tool_proposal_json(answer)) {
    auto value = parse_tolerant(*structure);
    if (value && is_structure(*value)) return value;
    return std::nullopt;
  }
  for (std::string_view candidate : repair_candidates(answer)) {
    const auto repaired = repair_bounded_json(candidate);
    if (!repaired) continue;
    auto value = parse_tolerant(*repaired);
    if (value && is_structure(*value)) return value;
  }
  return std::nullopt;
}

}  // namespace vask::turns::tool_proposals
