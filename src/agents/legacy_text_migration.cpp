#include "agents/legacy_text_migration.hpp"

#include <algorithm>
#include <utility>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::agents {
namespace {

using foundation::trim_white_space;

struct HeadingLine {
  std::size_t level = 0;
  std::string_view text;
};

// Lines at "\n", one "\r" before it removed; a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// A trimmed line of 1 to 6 "#" and a space; its text is the rest, trimmed.
std::optional<HeadingLine> heading_line(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  const std::size_t level = std::min(trimmed.find_first_not_of('#'), trimmed.size());
  if (level < 1 || level > 6 || level >= trimmed.size() || trimmed[level] != ' ') {
    return std::nullopt;
  }
  return HeadingLine{level, trim_white_space(trimmed.substr(level))};
}

std::string_view without_trailing_white_space(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  if (trimmed.empty()) return {};
  return line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size());
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::ranges::any_of(needles,
                             [&](std::string_view n) { return text.find(n) != text.npos; });
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a run of ASCII letters, digits and "_" is exactly `word`.
bool has_word(std::string_view text, std::string_view word) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (!is_word_byte(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_word_byte(text[end])) ++end;
    if (text.substr(at, end - at) == word) return true;
    at = end;
  }
  return false;
}

}  // namespace

std::vector<OmittedLegacyAgentFeature> LegacyFeatureSet::in_order() const {
  std::vector<OmittedLegacyAgentFeature> features;
  for (std::size_t i = 0; i < met_.size(); ++i) {
    if (met_[i]) features.push_back(static_cast<OmittedLegacyAgentFeature>(i));
  }
  return features;
}

std::string normalized_heading(std::string_view text) {
  std::string spaced;
  for (const auto& unit : foundation::utf8_units(text)) {
    const std::string_view bytes = text.substr(unit.start, unit.end - unit.start);
    // White space becomes a space too: the words are split at spaces below.
    if (foundation::is_alphabetic_or_numeric(unit.scalar)) {
      spaced += bytes;
    } else {
      spaced += ' ';
    }
  }
  std::string joined;
  for (const std::string_view word : foundation::split_at_white_space(spaced)) {
    if (!joined.empty()) joined += ' ';
    joined += ascii_lower(word);
  }
  return joined;
}

std::optional<LegacyProfileField> profile_field_for_heading(std::string_view heading) {
  using enum LegacyProfileField;
  static constexpr std::pair<std::string_view, LegacyProfileField> kHeadings[] = {
      {"persona", identity},
      {"identity", identity},
      {"who i am", identity},
      {"who we are", identity},
      {"role", role},
      {"purpose", role},
      {"mission", role},
      {"professional role", role},
      {"tone", tone},
      {"vibe", tone},
      {"voice", tone},
      {"writing style", tone},
      {"communication style", tone},
      {"behavior", instructions},
      {"behaviour", instructions},
      {"how i work", instructions},
      {"instructions", instructions},
      {"working style", instructions},
      {"operating instructions", instructions},
      {"values", values},
      {"principles", values},
      {"limits", boundaries},
      {"boundaries", boundaries},
  };
  const std::string normalized = normalized_heading(heading);
  for (const auto& [name, field] : kHeadings) {
    if (normalized == name) return field;
  }
  return std::nullopt;
}

bool legacy_section_title(std::string_view heading) {
  const std::string normalized = normalized_heading(heading);
  if (normalized == "the vask protocol" || normalized == "vask protocol" ||
      normalized == "memory and state" || normalized == "memory protocol" ||
      normalized == "continuity") {
    return true;
  }
  return contains_any(normalized, {"logical certificate protocol", "model output protocol",
                                   "channel protocol", "runtime protocol", "retrieval protocol",
                                   "rag protocol", "approval protocol", "authority protocol",
                                   "shield gate", "task loop", "agentic loop",
                                   "subagent protocol"});
}

bool classify_legacy_text(std::string_view text, LegacyFeatureSet& features) {
  using enum OmittedLegacyAgentFeature;
  const std::string lower = ascii_lower(text);
  const std::string_view lead = trim_white_space(lower);
  bool found = false;
  const auto note = [&](bool shown, OmittedLegacyAgentFeature feature) {
    if (!shown) return;
    features.add(feature);
    found = true;
  };
  note(lower.find("logical certificate") != lower.npos ||
           lead.starts_with("formal conclusion:") || lead.starts_with("execution path:"),
       logical_certificate);
  note(contains_any(lower, {"rag decision", "rag state", "retrieval state",
                            "retrieval decision"}) ||
           (has_word(lower, "rag") &&
            contains_any(lower, {"retrieve", "memory", "context", "must", "always", "inject"})),
       retrieval_state);
  note(contains_any(lower, {"<channel|", "<|channel", "<start_of_turn>", "<end_of_turn>",
                            "<|assistant|>", "channel marker"}) ||
           (lower.find("channel") != lower.npos &&
            contains_any(lower, {"analysis", "assistant", "final", "commentary"})),
       model_protocol);
  note(contains_any(lower, {"shield gate", "approval lease", "actuation lease", "authority lease",
                            "authority certificate", "authority grant", "capability grant",
                            "permission checkpoint", "permission preflight", "wait for approval",
                            "request approval", "obtain approval", "approval required",
                            "ask for confirmation", "user confirmation", "confirm before",
                            "step-up prompt", "step up prompt"}),
       approval_protocol);
  note(contains_any(lower, {"agentic loop", "task loop", "subagent protocol", "spawn_agent",
                            "yield_control"}),
       task_loop_protocol);
  return found;
}

std::string normalize_lines(const std::vector<std::string>& lines) {
  std::vector<std::string_view> kept;
  for (const std::string& line : lines) {
    const std::string_view cut = without_trailing_white_space(line);
    if (cut.empty() && (kept.empty() || kept.back().empty())) continue;
    kept.push_back(cut);
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += kept[i];
  }
  return std::string(trim_white_space(joined));
}

std::string strip_legacy_protocol_sections(std::string_view text, LegacyFeatureSet& features) {
  std::vector<std::string> kept;
  std::size_t removed_level = 0;  // the opening heading's level inside a removed section
  for (const std::string_view line : split_lines(text)) {
    if (const auto heading = heading_line(line)) {
      if (removed_level > 0 && heading->level > removed_level &&
          !profile_field_for_heading(heading->text)) {
        classify_legacy_text(heading->text, features);
        continue;
      }
      if (legacy_section_title(heading->text)) {
        features.add(OmittedLegacyAgentFeature::legacy_vask_runtime);
        classify_legacy_text(heading->text, features);
        removed_level = heading->level;
        continue;
      }
      removed_level = 0;
    } else if (removed_level > 0) {
      classify_legacy_text(line, features);
      continue;
    }
    // Outside a legacy section every line is the user's own and stays, even one that reads like
    // a legacy feature ("confirm before sending").
    kept.emplace_back(line);
  }
  return normalize_lines(kept);
}

MigratedAgentText migrate_agent_text(std::string_view text) {
  LegacyFeatureSet features;
  std::string cleaned = strip_legacy_protocol_sections(text, features);
  return {std::move(cleaned), features.in_order()};
}

}  // namespace vask::agents
