#include "turns/tool_proposals/requested_paths.hpp"

#include <cstddef>
#include <set>

#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::size_t kMaxExactPathBytes = 8192;
constexpr std::size_t kMaxFilenameBytes = 255;

constexpr std::string_view kBoundaryPunctuation = "!\"'(),:;<=>?[]`{}";
constexpr std::string_view kFilenameTrimmedAscii = "\"'(),.:;<>[]`{}";

bool is_white_space_character(std::string_view character) {
  return !character.empty() && foundation::trim_white_space(character).empty();
}

bool is_filename_trimmed(std::string_view character) {
  if (character.size() == 1)
    return kFilenameTrimmedAscii.find(character[0]) != std::string_view::npos;
  // Typographic quotes U+2018, U+2019, U+201C and U+201D.
  return character == "\u2018" || character == "\u2019" || character == "\u201C" ||
         character == "\u201D";
}

std::string_view trim_filename_token(std::string_view token) {
  while (!token.empty()) {
    const std::string_view first = foundation::unit_at(token, 0);
    if (!is_filename_trimmed(first)) break;
    token.remove_prefix(first.size());
  }
  while (!token.empty()) {
    const std::string_view last = foundation::unit_before(token, token.size());
    if (!is_filename_trimmed(last)) break;
    token.remove_suffix(last.size());
  }
  return token;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_extension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size() + 1) return false;
  const std::string_view tail = name.substr(name.size() - extension.size() - 1);
  if (tail[0] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (ascii_lower(tail[i + 1]) != ascii_lower(extension[i])) return false;
  }
  return true;
}

bool occurrence_is_delimited(std::string_view request, std::size_t start, std::size_t end) {
  const std::string_view before = foundation::unit_before(request, start);
  if (!before.empty() && !is_exact_path_boundary(before)) return false;
  const std::string_view after = foundation::unit_at(request, end);
  if (after.empty() || is_exact_path_boundary(after)) return true;
  if (after != ".") return false;
  const std::string_view after_stop = foundation::unit_at(request, end + 1);
  return after_stop.empty() || is_white_space_character(after_stop);
}

}  // namespace

bool is_exact_path_boundary(std::string_view character) {
  if (character.size() == 1 && kBoundaryPunctuation.find(character[0]) != std::string_view::npos) {
    return true;
  }
  return is_white_space_character(character);
}

bool prompt_contains_exact_path(std::string_view request, std::string_view path) {
  if (path.empty() || path.size() > kMaxExactPathBytes) return false;
  if (foundation::has_control_character(path)) return false;
  for (std::size_t start = request.find(path); start != std::string_view::npos;
       start = request.find(path, start + 1)) {
    if (occurrence_is_delimited(request, start, start + path.size())) return true;
  }
  return false;
}

std::optional<std::string> exact_requested_filename(std::string_view request,
                                                    std::string_view extension) {
  std::set<std::string, std::less<>> names;
  for (const std::string_view word : foundation::split_at_white_space(request)) {
    const std::string_view name = trim_filename_token(word);
    if (name.size() > kMaxFilenameBytes) continue;
    if (!ends_with_extension(name, extension)) continue;
    if (name.find_first_of("/\\") != std::string_view::npos) continue;
    if (foundation::has_control_character(name)) continue;
    names.emplace(name);
  }
  if (names.size() != 1) return std::nullopt;
  return *names.begin();
}

}  // namespace vask::turns::tool_proposals
