// Removal of the previous edition's protocol instructions from an agent's texts: the sections under
// a legacy protocol heading, with the legacy features (logical certificates, retrieval state,
// prompt-format channel markers, approval leases, agent loops) their lines show. Lines outside
// such a section are the user's own and always stay. Pure text operations.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_enum.hpp"

namespace vask::agents {

enum class OmittedLegacyAgentFeature {
  logical_certificate,
  retrieval_state,
  model_protocol,
  approval_protocol,
  task_loop_protocol,
  legacy_vask_runtime
};

constexpr auto enum_texts(OmittedLegacyAgentFeature) {
  using enum OmittedLegacyAgentFeature;
  return std::to_array<foundation::EnumText<OmittedLegacyAgentFeature>>(
      {{logical_certificate, "logical_certificate"},
       {retrieval_state, "retrieval_state"},
       {model_protocol, "model_protocol"},
       {approval_protocol, "approval_protocol"},
       {task_loop_protocol, "task_loop_protocol"},
       {legacy_vask_runtime, "legacy_vask_runtime"}});
}

// The features met so far, each once; iterated in declaration order.
class LegacyFeatureSet {
 public:
  void add(OmittedLegacyAgentFeature feature) { met_[static_cast<std::size_t>(feature)] = true; }
  std::vector<OmittedLegacyAgentFeature> in_order() const;

 private:
  std::array<bool, 6> met_{};
};

// The agent fields a profile heading can stand for.
enum class LegacyProfileField { identity, role, tone, instructions, values, boundaries };

// Letters and digits kept, every other character but white space made a space, words joined by
// single spaces, ASCII letters lower-cased.
std::string normalized_heading(std::string_view text);

// The field a heading stands for, or nothing.
std::optional<LegacyProfileField> profile_field_for_heading(std::string_view heading);

// Whether the heading opens a legacy protocol section.
bool legacy_section_title(std::string_view heading);

// Whether `text` shows a legacy feature; every feature found is added to `features`.
bool classify_legacy_text(std::string_view text, LegacyFeatureSet& features);

// Trailing white space off each line, runs of blank lines made one, blank lines at either end
// dropped, joined by line feeds and trimmed.
std::string normalize_lines(const std::vector<std::string>& lines);

// `text` without its legacy protocol sections, line-normalised; the features met inside the
// removed sections are added to `features`.
std::string strip_legacy_protocol_sections(std::string_view text, LegacyFeatureSet& features);

struct MigratedAgentText {
  std::string text;
  std::vector<OmittedLegacyAgentFeature> omitted_features;  // each once, in declaration order
};

// strip_legacy_protocol_sections with a fresh feature set. Never fails.
MigratedAgentText migrate_agent_text(std::string_view text);

}  // namespace vask::agents
