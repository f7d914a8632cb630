#include "execution/apple_apps/standin/answer_text.hpp"

#include <algorithm>

namespace vask::execution::apple_apps::standin {

std::string scrub(std::string_view value) {
  std::string scrubbed(value);
  std::ranges::replace_if(
      scrubbed,
      [](char c) { return c == kRowSeparator || c == kFieldSeparator || c == kValueSeparator; },
      ' ');
  return scrubbed;
}

std::string join_values(const std::vector<std::string>& values) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += kValueSeparator;
    joined += scrub(values[i]);
  }
  return joined;
}

std::string join_rows(const std::vector<AnswerRow>& rows, std::size_t multi_value_from) {
  std::string joined;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) joined += kRowSeparator;
    for (std::size_t f = 0; f < rows[r].size(); ++f) {
      if (f > 0) joined += kFieldSeparator;
      // Multi-valued fields were joined by join_values, whose separators must stay.
      joined += f >= multi_value_from ? rows[r][f] : scrub(rows[r][f]);
    }
  }
  return joined;
}

std::string write_answer(std::string_view binding, std::string_view native_id) {
  std::string answer = "ok";
  answer += kFieldSeparator;
  answer += scrub(binding);
  answer += kFieldSeparator;
  answer += scrub(native_id);
  return answer;
}

}  // namespace vask::execution::apple_apps::standin
