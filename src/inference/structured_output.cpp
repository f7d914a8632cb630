#include "inference/structured_output.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::inference::worker {
namespace {

using contracts::StructuredOutputConstraintRelaxation;
using foundation::Json;

constexpr std::string_view kBoundKeywords[] = {"maxLength", "maxItems", "maxProperties"};

std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::string escape_pointer_segment(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

bool is_plain_identifier(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string member_segment(std::string_view name) {
  return is_plain_identifier(name) ? "." + std::string(name) : ".[property]";
}

// One open container of the value-path scanner.
struct JsonCursorFrame {
  bool array = false;
  std::string path;
  std::uint64_t elements = 0;          // arrays: elements begun so far
  std::optional<std::string> member;   // objects: the last member name read
  bool colon = false;                  // objects: a colon was read since the last comma
};

std::string frame_path(const JsonCursorFrame& frame) {
  if (frame.array) return frame.path + "[" + std::to_string(frame.elements) + "]";
  return frame.member ? frame.path + member_segment(*frame.member) : frame.path;
}

std::string next_json_value_path(std::vector<JsonCursorFrame>& stack) {
  if (stack.empty()) return "$";
  JsonCursorFrame& top = stack.back();
  std::string path = frame_path(top);
  if (top.array) {
    if (top.elements != std::numeric_limits<std::uint64_t>::max()) ++top.elements;
  } else {
    top.colon = false;
  }
  return path;
}

// The byte length of the UTF-8 character starting at `at` (1 for an invalid byte).
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return 1;
  return foundation::is_valid_utf8(text.substr(at, length)) ? length : 1;
}

bool is_scalar_end(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ']' || c == '}';
}

}  // namespace

std::string_view grammar_backend_identity() {
  return "llama.cpp grammar sampler with common json-schema-to-grammar (node-llama-cpp 3.22.3 "
         "llama.cpp release)";
}

contracts::StructuredOutputProjectionDiagnostics GrammarProjectionSchema::diagnostics() const {
  return {authoritative_schema_sha256, grammar_projection_sha256, stripped_constraint_digest,
          stripped_constraints,        grammar_projection_bytes,  stripped_constraint_count};
}

GemmaWorkerError structured_output_failure(std::string_view stage, std::string_view schema_text,
                                           std::uint64_t largest, bool conversion_failure) {
  std::string detail = "schema_sha256=" + foundation::sha256_hex(schema_text) +
                       " schema_bytes=" + std::to_string(schema_text.size()) +
                       " grammar_bytes=0 largest_bounded_repetition=" + std::to_string(largest) +
                       " backend=" + std::string(grammar_backend_identity()) +
                       " stage=" + std::string(stage);
  return GemmaWorkerError::with_detail(conversion_failure
                                           ? WorkerErrorKind::schema_conversion_failed
                                           : WorkerErrorKind::structured_output_incompatible,
                                       std::move(detail));
}

void remove_incompatible_grammar_constraints(
    Json& value, const std::string& schema_path,
    std::vector<StructuredOutputConstraintRelaxation>& relaxations) {
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      remove_incompatible_grammar_constraints(value[i], schema_path + "/" + std::to_string(i),
                                              relaxations);
    }
    return;
  }
  if (!value.is_object()) return;
  for (std::string_view keyword : kBoundKeywords) {
    const auto found = value.find(std::string(keyword));
    if (found == value.end()) continue;
    const auto bound = non_negative_integer(*found);
    if (!bound || *bound < kGrammarRepetitionLimit) continue;
    relaxations.push_back({schema_path, std::string(keyword), *bound, std::nullopt,
                           std::string(contracts::kRelaxationDisposition)});
    foundation::json_swap_remove(value, keyword);
  }
  const auto unique = value.find("uniqueItems");
  if (unique != value.end() && unique->is_boolean()) {
    relaxations.push_back({schema_path, "uniqueItems", std::nullopt, unique->get<bool>(),
                           std::string(contracts::kRelaxationDisposition)});
    foundation::json_swap_remove(value, "uniqueItems");
  }
  for (auto& [name, member] : value.items()) {
    remove_incompatible_grammar_constraints(member, schema_path + "/" + escape_pointer_segment(name),
                                            relaxations);
  }
}

std::uint64_t largest_bounded_repetition(const Json& value) {
  std::uint64_t largest = 0;
  if (value.is_array()) {
    for (const Json& element : value) largest = std::max(largest, largest_bounded_repetition(element));
  } else if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (std::find(std::begin(kBoundKeywords), std::end(kBoundKeywords), name) !=
          std::end(kBoundKeywords)) {
        if (const auto bound = non_negative_integer(member)) largest = std::max(largest, *bound);
      }
      largest = std::max(largest, largest_bounded_repetition(member));
    }
  }
  return largest;
}

std::expected<std::uint64_t, GemmaWorkerError> analyze_grammar_compatibility(
    std::string_view schema_text) {
  auto parsed = foundation::read_json(schema_text);
  if (!parsed) {
    return std::unexpected(structured_output_failure("compatibility_preflight", schema_text, 0, true));
  }
  const std::uint64_t largest = largest_bounded_repetition(*parsed);
  if (largest >= kGrammarRepetitionLimit) {
    return std::unexpected(
        structured_output_failure("compatibility_preflight", schema_text, largest, false));
  }
  return largest;
}

std::expected<GrammarProjectionSchema, GemmaWorkerError> project_json_schema_for_local_grammar(
    std::string_view schema_text) {
  auto parsed = foundation::read_json(schema_text);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(structured_output_failure("schema_projection", schema_text, 0, true));
  }
  std::vector<StructuredOutputConstraintRelaxation> relaxations;
  remove_incompatible_grammar_constraints(*parsed, "$", relaxations);
  std::stable_sort(relaxations.begin(), relaxations.end(), [](const auto& a, const auto& b) {
    if (a.schema_path != b.schema_path) return a.schema_path < b.schema_path;
    return a.keyword < b.keyword;
  });
  GrammarProjectionSchema projection;
  projection.stripped_constraint_digest =
      foundation::sha256_hex(foundation::write_compact_json(foundation::write_json_value(relaxations)));
  projection.projected_schema = foundation::write_compact_json(*parsed);
  if (auto compatible = analyze_grammar_compatibility(projection.projected_schema); !compatible) {
    return std::unexpected(compatible.error());
  }
  projection.authoritative_schema_sha256 = foundation::sha256_hex(schema_text);
  projection.grammar_projection_sha256 = foundation::sha256_hex(projection.projected_schema);
  projection.grammar_projection_bytes =
      context_capacity::saturate_u32(projection.projected_schema.size());
  projection.stripped_constraint_count = context_capacity::saturate_u32(relaxations.size());
  if (relaxations.size() > kKeptRelaxations) relaxations.resize(kKeptRelaxations);
  projection.stripped_constraints = std::move(relaxations);
  return projection;
}

std::string unfinished_json_value_path(std::string_view output) {
  std::vector<JsonCursorFrame> stack;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t length = character_length(output, at);
    if (foundation::trim_white_space(output.substr(at, length)).empty()) {
      at += length;
      continue;
    }
    const char c = output[at];
    if (c == '"') {
      const bool is_name = !stack.empty() && !stack.back().array && !stack.back().colon;
      std::optional<std::string> value_path;
      if (!is_name) value_path = next_json_value_path(stack);
      std::string text;
      std::size_t scan = at + 1;
      bool closed = false;
      while (scan < output.size()) {
        if (output[scan] == '\\') {
          if (scan + 1 < output.size()) text += output[scan + 1];
          scan += 2;
        } else if (output[scan] == '"') {
          closed = true;
          break;
        } else {
          text += output[scan++];
        }
      }
      if (!closed) {
        if (value_path) return *value_path;
        return stack.empty() ? "$" : stack.back().path;
      }
      if (is_name) stack.back().member = std::move(text);
      at = scan + 1;
      continue;
    }
    if (c == ',') {
      if (!stack.empty() && !stack.back().array) {
        stack.back().member.reset();
        stack.back().colon = false;
      }
    } else if (c == ':') {
      if (!stack.empty() && !stack.back().array) stack.back().colon = true;
    } else if (c == '[' || c == '{') {
      std::string path = next_json_value_path(stack);
      stack.push_back({c == '[', std::move(path), 0, std::nullopt, false});
    } else if (c == ']' || c == '}') {
      if (!stack.empty()) stack.pop_back();
    } else {
      next_json_value_path(stack);
      while (at < output.size() && !is_scalar_end(output[at])) ++at;
      continue;
    }
    ++at;
  }
  if (stack.empty()) return "$";
  return frame_path(stack.back());
}

std::optional<std::string> serialized_contract_component(
    const std::optional<std::string_view>& contract_text, std::string_view pointer) {
  if (!contract_text) return std::nullopt;
  auto parsed = foundation::read_json(*contract_text);
  if (!parsed) return std::nullopt;
  try {
    const Json::json_pointer location{std::string(pointer)};
    if (!parsed->contains(location)) return std::nullopt;
    return foundation::write_compact_json(parsed->at(location));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vask::inference::worker
