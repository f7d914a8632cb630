#include "desktop/gtk/command_error_codes.hpp"

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string_view>

namespace vask::window_check {
namespace {

// The areas whose commands the page calls (setup, models, providers, chats, attachments,
// settings) and the store and registries those commands answer with.
constexpr std::array<std::string_view, 8> kCommandAreas = {
    "data", "model_supply", "model_registry", "commands", "catalog_sync", "turns/commands",
    "startup", "attachments"};

// Named constants that hold something other than a code.
constexpr std::array<std::string_view, 6> kNotCodeSuffixes = {
    "Id", "Name", "Architecture", "Event", "Table", "Function"};

bool is_code(std::string_view text) {
  if (text.empty() || !std::islower(static_cast<unsigned char>(text.front()))) return false;
  if (text.find('_') == std::string_view::npos || text.back() == '_') return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::islower(byte) && !std::isdigit(byte) && c != '_') {
      return false;
    }
  }
  return true;
}

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// The string literal starting at `at` (after blanks), or "" when none starts there.
std::string_view literal_at(std::string_view text, std::size_t at) {
  skip_space(text, at);
  if (at >= text.size() || text[at] != '"') return {};
  const std::size_t end = text.find('"', at + 1);
  return end == std::string_view::npos ? std::string_view() : text.substr(at + 1, end - at - 1);
}

void add_if_code(std::set<std::string>& codes, std::string_view text) {
  if (is_code(text)) codes.emplace(text);
}

// `constexpr std::string_view kName = "text";`, unless the name says it is no code.
void scan_constants(std::string_view text, std::set<std::string>& codes) {
  constexpr std::string_view kDeclaration = "std::string_view k";
  for (std::size_t at = text.find(kDeclaration); at != std::string_view::npos;
       at = text.find(kDeclaration, at + 1)) {
    std::size_t name_end = at + kDeclaration.size();
    while (name_end < text.size() && std::isalnum(static_cast<unsigned char>(text[name_end]))) {
      ++name_end;
    }
    const std::size_t name_start = at + kDeclaration.size() - 1;  // at the "k"
    const std::string_view name = text.substr(name_start, name_end - name_start);
    std::size_t value = name_end;
    skip_space(text, value);
    if (value >= text.size() || text[value] != '=') continue;
    bool named_otherwise = name.find("Entity") != std::string_view::npos;
    for (std::string_view suffix : kNotCodeSuffixes) named_otherwise |= name.ends_with(suffix);
    if (!named_otherwise) add_if_code(codes, literal_at(text, value + 1));
  }
}

// The literal first argument of the calls that raise a coded error.
void scan_raises(std::string_view text, std::set<std::string>& codes) {
  for (std::string_view call : {"NativeDataError::make(", "NativeDataError::field(", "fail(",
                                "reject_with_text("}) {
    for (std::size_t at = text.find(call); at != std::string_view::npos;
         at = text.find(call, at + 1)) {
      add_if_code(codes, literal_at(text, at + call.size()));
    }
  }
}

// The texts of `enum_texts(SomethingErrorCode)` tables.
void scan_error_enums(std::string_view text, std::set<std::string>& codes) {
  constexpr std::string_view kTable = "enum_texts(";
  for (std::size_t at = text.find(kTable); at != std::string_view::npos;
       at = text.find(kTable, at + 1)) {
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos ||
        !text.substr(at, close - at).ends_with("ErrorCode")) {
      continue;
    }
    const std::size_t end = text.find("});", close);
    std::size_t quote = text.find('"', close);
    while (quote < end) {
      const std::size_t closing = text.find('"', quote + 1);
      if (closing == std::string_view::npos) break;
      add_if_code(codes, text.substr(quote + 1, closing - quote - 1));
      quote = text.find('"', closing + 1);
    }
  }
}

}  // namespace

std::set<std::string> command_error_codes(const std::filesystem::path& source_root) {
  std::set<std::string> codes;
  for (std::string_view area : kCommandAreas) {
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator it(source_root / area, failed), end;
         !failed && it != end; it.increment(failed)) {
      const std::filesystem::path& path = it->path();
      if (path.extension() != ".cpp" && path.extension() != ".hpp") continue;
      std::ifstream file(path);
      const std::string text((std::istreambuf_iterator<char>(file)), {});
      scan_constants(text, codes);
      scan_raises(text, codes);
      scan_error_enums(text, codes);
    }
  }
  return codes;
}

}  // namespace vask::window_check
