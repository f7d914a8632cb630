#include "execution/apple_apps/standin/answer_text.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>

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

std::string iso_local_time(std::int64_t unix_seconds) {
  const time_t seconds = static_cast<time_t>(unix_seconds);
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[64];
  const long offset = local.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 3600,
                magnitude % 3600 / 60);
  return text;
}

std::string first_characters(const std::string& text, std::size_t max_characters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == max_characters) return text.substr(0, i);
    ++characters;
  }
  return text;
}

}  // namespace vask::execution::apple_apps::standin
