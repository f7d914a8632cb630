#include "turns/tool_proposals/rejected_candidate_diagnostic.hpp"

#include <algorithm>
#include <limits>

#include "foundation/diagnostic_field_name.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/json_extraction.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxPlainNameCharacters = 64;

std::uint32_t saturated_count(std::size_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

const Json* member(const Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

bool is_safe_unknown_name(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() > kMaxPlainNameCharacters) return false;
  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!alnum(name.front())) return false;
  return std::ranges::all_of(name, [&](char c) { return alnum(c) || c == '_' || c == '-'; });
}

}  // namespace

std::string_view json_kind_name(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "boolean";
  if (value.is_number()) return "number";
  if (value.is_string()) return "string";
  if (value.is_array()) return "array";
  return "object";
}

BoundedFieldNames bounded_diagnostic_field_names(const Json& value) {
  BoundedFieldNames bounded;
  if (!value.is_object()) return bounded;
  std::vector<std::string_view> names;
  names.reserve(value.size());
  for (const auto& [name, _] : value.items()) names.push_back(name);
  std::ranges::sort(names);
  bounded.truncated = names.size() > kMaxDiagnosticFieldNames ||
                      std::ranges::any_of(names, [](std::string_view name) {
                        return foundation::count_scalar_values(name) > kMaxPlainNameCharacters;
                      });
  names.resize(std::min(names.size(), kMaxDiagnosticFieldNames));
  for (std::string_view name : names) {
    bounded.names.push_back(foundation::privacy_safe_diagnostic_field_name(name));
  }
  return bounded;
}

Json object_shape_signature(const Json& value, const std::vector<std::string>& expected_names) {
  Json signature = Json::object();
  signature["type"] = json_kind_name(value);
  if (!value.is_object()) return signature;
  Json fields = Json::object();
  std::size_t expected_present = 0;
  for (const std::string& name : expected_names) {
    if (const Json* found = member(value, name)) {
      fields[name] = json_kind_name(*found);
      ++expected_present;
    }
  }
  Json safe_unknown = Json::array();
  for (const auto& [name, _] : value.items()) {
    if (std::ranges::find(expected_names, name) != expected_names.end()) continue;
    if (safe_unknown.size() < kMaxDiagnosticFieldNames && is_safe_unknown_name(name)) {
      safe_unknown.push_back(name);
    }
  }
  signature["fields"] = std::move(fields);
  signature["unknownFieldCount"] = value.size() - std::min(value.size(), expected_present);
  signature["safeUnknownFields"] = std::move(safe_unknown);
  return signature;
}

RejectedCandidateShapeDiagnosticV1 rejected_candidate_shape_diagnostic(
    std::string_view model_text, std::string_view attempt_kind) {
  RejectedCandidateShapeDiagnosticV1 diagnostic;
  diagnostic.attempt_kind = std::string(attempt_kind);
  diagnostic.candidate_sha256 = foundation::sha256_hex(model_text);
  diagnostic.expected_root_field_names = {"proposals", "schemaVersion", "turnId"};

  const auto extracted = bounded_tool_proposal_json(model_text);
  const std::string_view candidate =
      extracted ? *extracted : foundation::trim_white_space(model_text);
  if (candidate.empty()) {
    diagnostic.root_json_kind = "empty";
    return diagnostic;
  }
  foundation::JsonReadLimits limits;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  const auto parsed = foundation::read_json(candidate, limits);
  if (!parsed) {
    diagnostic.root_json_kind = "invalid_json";
    return diagnostic;
  }
  const Json& root = *parsed;
  diagnostic.root_json_kind = json_kind_name(root);
  auto root_names = bounded_diagnostic_field_names(root);
  diagnostic.root_field_names = std::move(root_names.names);
  diagnostic.root_field_names_truncated = root_names.truncated;
  if (const Json* title = member(root, "title")) {
    diagnostic.root_title_json_kind = std::string(json_kind_name(*title));
    diagnostic.root_title_field_names = bounded_diagnostic_field_names(*title).names;
  }

  const Json* proposals = root.is_array() ? &root : member(root, "proposals");
  if (proposals == nullptr || !proposals->is_array()) return diagnostic;
  diagnostic.proposal_count = saturated_count(proposals->size());
  diagnostic.proposal_shapes_truncated = proposals->size() > kMaxDiagnosticShapes;
  for (std::size_t i = 0; i < std::min(proposals->size(), kMaxDiagnosticShapes); ++i) {
    const Json& element = (*proposals)[i];
    auto names = bounded_diagnostic_field_names(element);
    diagnostic.proposal_shapes.push_back({static_cast<std::uint8_t>(i),
                                          std::string(json_kind_name(element)),
                                          std::move(names.names), names.truncated});
  }
  if (proposals->empty()) return diagnostic;
  const Json* arguments = member(proposals->front(), "arguments");
  if (arguments == nullptr) return diagnostic;
  diagnostic.first_argument_field_names = bounded_diagnostic_field_names(*arguments).names;
  const Json* document = member(*arguments, "sourceBackedDocument");
  if (document == nullptr) return diagnostic;
  diagnostic.source_backed_document_field_names = bounded_diagnostic_field_names(*document).names;
  const Json* blocks = member(*document, "blocks");
  if (blocks == nullptr || !blocks->is_array()) return diagnostic;
  diagnostic.source_backed_block_count = saturated_count(blocks->size());
  for (std::size_t i = 0; i < std::min(blocks->size(), kMaxDiagnosticShapes); ++i) {
    diagnostic.source_backed_block_field_names.push_back(
        bounded_diagnostic_field_names((*blocks)[i]).names);
  }
  return diagnostic;
}

}  // namespace vask::turns::tool_proposals
