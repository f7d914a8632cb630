#include "turns/model_history_content.hpp"

#include <vector>

#include "foundation/unicode_text.hpp"

namespace vask::turns {
namespace {

constexpr std::size_t kReformatMinBytes = 512;
constexpr std::size_t kProseMinWords = 80;

// The byte length of the character at `at` (1 for an invalid byte).
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return at + length <= text.size() ? length : 1;
}

// The text split at runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = character_length(text, at);
    if (foundation::trim_white_space(text.substr(at, length)).empty()) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

bool is_structured_line(std::string_view line) {
  const std::string_view content = foundation::trim_white_space(line);
  if (content.starts_with("*") || content.starts_with("-") || content.starts_with("\u2022")) {
    return true;
  }
  for (std::size_t at = 1; at <= 48 && at < line.size(); ++at) {
    if (line[at] == ':') return true;
  }
  return false;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string model_history_content(const data::ChatMessageRecord& message, bool reformat) {
  const std::string& content = message.content;
  if (!reformat || message.role != data::MessageRole::user) return content;
  if (content.size() < kReformatMinBytes || content.find("```") != std::string::npos) {
    return content;
  }
  const std::vector<std::string_view> lines = lines_of(content);
  std::size_t structured = 0;
  for (std::string_view line : lines) structured += is_structured_line(line) ? 1 : 0;
  if (lines.size() >= 4 && structured * 2 >= lines.size()) {
    std::string tidied;
    for (std::string_view line : lines) {
      const std::vector<std::string_view> words = words_of(line);
      if (words.empty()) continue;
      if (!tidied.empty()) tidied.push_back('\n');
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) tidied.push_back(' ');
        tidied.append(words[i]);
      }
    }
    return tidied;
  }
  const std::vector<std::string_view> words = words_of(content);
  if (words.size() < kProseMinWords) return content;
  std::string sentences;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      const char last = words[i - 1].back();
      sentences.push_back(last == '.' || last == '!' || last == '?' ? '\n' : ' ');
    }
    sentences.append(words[i]);
  }
  return sentences;
}

}  // namespace vask::turns
