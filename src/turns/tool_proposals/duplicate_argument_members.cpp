#include "turns/tool_proposals/duplicate_argument_members.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/json_reader.hpp"

namespace vask::turns::tool_proposals {
namespace {

struct Container {
  bool object = false;
  bool within_arguments = false;
  bool expecting_name = false;
  std::unordered_set<std::string> names;  // kept only within arguments
};

// The end of the string literal opened by the quote at `open` (just after its closing quote).
std::size_t string_end(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
  return at + 1;
}

// The member name that `literal` (quotes included) spells.
std::string member_name(std::string_view literal) {
  if (literal.find('\\') == std::string_view::npos) {
    return std::string(literal.substr(1, literal.size() - 2));
  }
  auto decoded = foundation::read_json(literal);
  return decoded && decoded->is_string() ? decoded->get<std::string>() : std::string(literal);
}

bool is_argument_member_name(std::string_view name) {
  return std::ranges::find(kArgumentMemberNames, name) != std::end(kArgumentMemberNames);
}

}  // namespace

bool has_duplicate_argument_member(std::string_view json_text) {
  std::vector<Container> open;
  bool next_within_arguments = false;  // of the value that follows the last member name
  for (std::size_t at = 0; at < json_text.size();) {
    const char c = json_text[at];
    if (c == '"') {
      const std::size_t end = string_end(json_text, at);
      if (!open.empty() && open.back().expecting_name) {
        Container& object = open.back();
        object.expecting_name = false;
        std::string name = member_name(json_text.substr(at, end - at));
        next_within_arguments = object.within_arguments || is_argument_member_name(name);
        if (object.within_arguments && !object.names.insert(std::move(name)).second) return true;
      }
      at = end;
      continue;
    }
    if (c == '{' || c == '[') {
      const bool within = !open.empty() && (open.back().object ? next_within_arguments
                                                               : open.back().within_arguments);
      open.push_back(Container{c == '{', within, c == '{', {}});
    } else if (c == '}' || c == ']') {
      open.pop_back();
    } else if (c == ',' && open.back().object) {
      open.back().expecting_name = true;
    }
    ++at;
  }
  return false;
}

}  // namespace vask::turns::tool_proposals
