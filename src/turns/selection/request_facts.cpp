#include "turns/selection/request_facts.hpp"

#include <array>
#include <optional>

#include "foundation/unicode_text.hpp"
#include "routing/facts/user_fact_proposal.hpp"
#include "turns/answers/cloud_answer_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_clause_break(char c) { return c == ';' || c == '\n'; }

// The fact key of a label: lowercase ASCII letters and digits, one "_" for each run of anything
// else, at most 120 characters, no "_" at either end.
std::string fact_key(std::string_view label) {
  std::string key;
  for (std::size_t i = 0; i < label.size() && key.size() < kDecimalFactKeyMaxChars;) {
    const char c = label[i];
    if (is_ascii_letter(c)) {
      key.push_back(static_cast<char>(c | 0x20));
    } else if (is_ascii_digit(c)) {
      key.push_back(c);
    } else if (!key.empty() && key.back() != '_') {
      key.push_back('_');
    }
    // A non-ASCII scalar is one separator however many bytes it has.
    ++i;
    if (static_cast<unsigned char>(c) >= 0xC0) {
      while (i < label.size() && (static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) ++i;
    }
  }
  const std::size_t first = key.find_first_not_of('_');
  if (first == std::string::npos) return {};
  return key.substr(first, key.find_last_not_of('_') - first + 1);
}

struct DecimalToken {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The statement around the token at [start, end): from after the last ";", line feed or (within
// the clause) ":" before it, to the first ";" or line feed after it.
std::pair<std::size_t, std::size_t> statement_bounds(std::string_view text, DecimalToken token) {
  std::size_t clause_start = token.start;
  while (clause_start > 0 && !is_clause_break(text[clause_start - 1])) --clause_start;
  std::size_t statement_start = token.start;
  while (statement_start > clause_start && text[statement_start - 1] != ':') --statement_start;
  std::size_t clause_end = token.end;
  while (clause_end < text.size() && !is_clause_break(text[clause_end])) ++clause_end;
  return {statement_start, clause_end};
}

constexpr std::array<const char*, 15> kProbePointers = {
    "/finalResponse",
    "/evidencePlan",
    "/evidencePlan/evidenceAuthority",
    "/deliverablePlan",
    "/deliverablePlan/deliverableKind",
    "/responseShape",
    "/initialProposal",
    "/sourceCapabilityId",
    "/primaryCapabilityId",
    "/requestedStructure",
    "/initialArguments",
    "/initialArguments/content",
    "/initialArguments/scope",
    "/initialArguments/query",
    "/initialArguments/limit",
};

const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

// What `pointer` finds in `value`, or nullptr. Array steps are not probed: the pointers name
// object members only.
const Json* probe(const Json& value, std::string_view pointer) {
  const Json* current = &value;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the "/"
    const std::size_t slash = pointer.find('/');
    const std::string key(pointer.substr(0, slash));
    pointer = slash == std::string_view::npos ? std::string_view{} : pointer.substr(slash);
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    current = &*found;
  }
  return current;
}

}  // namespace

std::vector<routing::facts::TrustedFact> verified_decimal_user_facts(std::string_view turn_id,
                                                                     std::string_view request) {
  std::vector<routing::facts::TrustedFact> facts;
  std::size_t cursor = 0;
  while (facts.size() < kDecimalUserFactLimit && cursor < request.size()) {
    std::size_t start = cursor;
    while (start < request.size() && !is_ascii_digit(request[start])) ++start;
    if (start == request.size()) break;
    std::size_t run_end = start + 1;
    while (run_end < request.size() && (is_ascii_digit(request[run_end]) ||
                                        request[run_end] == '.' || request[run_end] == ',')) {
      ++run_end;
    }
    cursor = run_end;
    std::size_t end = run_end;
    while (request[end - 1] == '.' || request[end - 1] == ',') --end;
    const std::string_view token = request.substr(start, end - start);
    if (token.find_first_of(".,") == std::string_view::npos) continue;

    std::string value;
    for (const char c : token) {
      if (c != ',') value.push_back(c);
    }
    const auto [statement_start, clause_end] = statement_bounds(request, {start, end});
    const std::string_view untrimmed =
        request.substr(statement_start, clause_end - statement_start);
    const std::string_view statement = foundation::trim_white_space(untrimmed);
    // The label ends where this token starts, not where its text first occurs in the statement.
    const std::size_t statement_offset =
        static_cast<std::size_t>(statement.data() - request.data());
    const std::string key = fact_key(statement.substr(0, start - statement_offset));
    if (key.size() < 2) continue;

    routing::facts::TrustedUserFactProposal proposal;
    proposal.subject_id = "user:" + key;
    proposal.field_id = key;
    proposal.value_type = "decimal";
    proposal.value_text = std::move(value);
    proposal.source_text = std::string(statement);
    auto fact = routing::facts::TrustedFact::verified_user_proposal(turn_id, request, proposal);
    if (fact) facts.push_back(std::move(*fact));
  }
  return facts;
}

std::expected<void, std::string> set_capability_selection_facts(Json& contract,
                                                                const std::vector<Json>& facts) {
  if (!contract.is_object()) return std::unexpected("the selector contract is not an object");
  contract["trustedFacts"] = Json(facts);
  return {};
}

Json selector_output_shape(std::string_view answer) {
  const std::optional<Json> value = answers::parsed_model_json_value(answer);
  Json fields = Json::object();
  for (const char* pointer : kProbePointers) {
    const Json* found = value ? probe(*value, pointer) : nullptr;
    fields[pointer] = found ? json_type_name(*found) : "absent";
  }
  Json root_field_count = nullptr;
  if (value && value->is_object()) root_field_count = value->size();
  return Json::object({{"validJson", value.has_value()},
                       {"rootFieldCount", std::move(root_field_count)},
                       {"fields", std::move(fields)}});
}

}  // namespace vask::turns::selection
