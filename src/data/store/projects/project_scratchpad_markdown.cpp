#include "data/store/projects/project_scratchpad_markdown.hpp"

#include <optional>
#include <vector>

#include "foundation/unicode_text.hpp"

namespace vask::data::store::projects {

namespace {

constexpr std::string_view kEntity = "project_scratchpad";
constexpr std::string_view kTooLarge = "scratchpad content exceeds the local storage contract";

NativeDataError too_large() {
  return NativeDataError::field(kDataInvalidField, kEntity, "content", kTooLarge);
}

// Where the whole-line heading "## <section>" starts in `text`, and where its body starts and
// ends.
struct SectionSpan {
  std::size_t heading_start = 0;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
};

std::optional<SectionSpan> find_section(std::string_view text, std::string_view section) {
  const std::string heading = "## " + std::string(section);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(heading, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t after = at + heading.size();
    const bool line_start = at == 0 || text[at - 1] == '\n';
    const bool line_end = after == text.size() || text[after] == '\n';
    if (line_start && line_end) {
      const std::size_t next = text.find("\n## ", after);
      return SectionSpan{at, after, next == std::string_view::npos ? text.size() : next};
    }
    from = at + 1;
  }
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::string join_with_blank_lines(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "\n\n";
    joined.append(part);
  }
  return joined;
}

}  // namespace

std::expected<std::string, NativeDataError> validate_scratchpad_section(std::string_view section) {
  const std::string_view trimmed = foundation::trim_white_space(section);
  const bool valid = !trimmed.empty() && trimmed.size() <= kScratchpadSectionMaxBytes &&
                     !foundation::has_control_character(trimmed) && trimmed.front() != '#';
  if (!valid) {
    return std::unexpected(NativeDataError::field(kDataInvalidField, kEntity, "section",
                                                  "scratchpad section is invalid"));
  }
  return std::string(trimmed);
}

std::expected<std::string, NativeDataError> normalize_scratchpad_content(std::string_view content) {
  std::string normalized;
  normalized.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r') {
      normalized.push_back('\n');
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      normalized.push_back(content[i]);
    }
  }
  if (normalized.size() > kScratchpadMaxBytes ||
      normalized.find('\0') != std::string::npos) {
    return std::unexpected(too_large());
  }
  return std::string(foundation::trim_white_space(normalized));
}

std::expected<std::string, NativeDataError> replace_markdown_section(std::string_view markdown,
                                                                     std::string_view section,
                                                                     std::string_view body) {
  const std::string_view text = foundation::trim_white_space(markdown);
  std::string block = "## " + std::string(section);
  if (!body.empty()) {
    block += "\n\n";
    block.append(body);
  }
  std::string result;
  if (auto span = find_section(text, section)) {
    result = join_with_blank_lines({trim_end(text.substr(0, span->heading_start)), block,
                                    trim_start(text.substr(span->body_end))});
  } else {
    result = join_with_blank_lines({text, block});
  }
  if (result.size() > kScratchpadMaxBytes) return std::unexpected(too_large());
  return result;
}

std::expected<std::string, NativeDataError> append_markdown_section(std::string_view markdown,
                                                                    std::string_view section,
                                                                    std::string_view addition) {
  const std::string_view text = foundation::trim_white_space(markdown);
  std::string body(addition);
  if (auto span = find_section(text, section)) {
    const std::string_view current = foundation::trim_white_space(
        text.substr(span->body_start, span->body_end - span->body_start));
    if (!current.empty()) body = std::string(current) + "\n\n" + std::string(addition);
  }
  return replace_markdown_section(text, section, body);
}

}  // namespace vask::data::store::projects
