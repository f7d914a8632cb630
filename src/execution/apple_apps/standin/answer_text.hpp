// The answer texts of the automation program: read rows joined by character 30, fields by
// character 31, the values of a multi-valued field by character 29; a write answers "ok", its
// binding and the identifier of what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::apple_apps::standin {

inline constexpr char kRowSeparator = '\x1e';
inline constexpr char kFieldSeparator = '\x1f';
inline constexpr char kValueSeparator = '\x1d';

using AnswerRow = std::vector<std::string>;

// `value` with every character 29, 30 and 31 replaced by a space.
std::string scrub(std::string_view value);

// The values scrubbed and joined by character 29.
std::string join_values(const std::vector<std::string>& values);

// The rows joined by character 30, each row's fields scrubbed and joined by character 31.
// A multi-valued field is passed already joined (join_values) and keeps its characters 29.
std::string join_rows(const std::vector<AnswerRow>& rows, std::size_t multi_value_from = SIZE_MAX);

// "ok", the binding and the scrubbed native identifier, joined by character 31.
std::string write_answer(std::string_view binding, std::string_view native_id);

// "2026-12-17T09:30:00+01:00": the instant in the host's time zone.
std::string iso_local_time(std::int64_t unix_seconds);

// The first `max_characters` characters of valid UTF-8 `text`.
std::string first_characters(const std::string& text, std::size_t max_characters);

}  // namespace vask::execution::apple_apps::standin
