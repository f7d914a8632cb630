#include "turns/tool_proposals/workbook_cells.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/internal/normalizer_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using foundation::trim_white_space;
using internal::first_characters;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Whether `digits` (the integer part, without sign) is 1 to 3 digits followed by groups of a
// comma and three digits.
bool is_grouped_integer(std::string_view digits) {
  const std::size_t first_comma = digits.find(',');
  if (first_comma == 0 || first_comma > 3) return false;
  for (std::size_t i = 0; i < first_comma; ++i) {
    if (!is_digit(digits[i])) return false;
  }
  std::size_t i = first_comma;
  while (i < digits.size()) {
    if (digits[i] != ',' || i + 4 > digits.size()) return false;
    for (std::size_t j = i + 1; j < i + 4; ++j) {
      if (!is_digit(digits[j])) return false;
    }
    i += 4;
  }
  return true;
}

// Whether `text` is a decimal number: sign, digits with an optional point (digits on at least
// one side), optional exponent.
bool is_decimal_form(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

bool is_stripped_punctuation(char c) { return c == ',' || c == '.' || c == ':' || c == ';'; }

std::string_view strip_punctuation(std::string_view text) {
  while (!text.empty() && is_stripped_punctuation(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_stripped_punctuation(text.back())) text.remove_suffix(1);
  return text;
}

// The number a cell text stands for: a dollar amount or a percentage, negative when the whole
// amount is wrapped in parentheses.
std::optional<double> cell_text_number(std::string_view text) {
  bool negative = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
    negative = true;
  }
  if (text.find_first_of("()") != std::string_view::npos) return std::nullopt;
  std::optional<double> number;
  const std::string_view amount = strip_punctuation(text);
  if (!amount.empty() && amount.front() == '$') {
    number = parse_xlsx_number(amount.substr(1));
  }
  if (!number && !text.empty() && text.back() == '%') {
    if (auto percent = parse_xlsx_number(text.substr(0, text.size() - 1))) {
      number = *percent / 100.0;
    }
  }
  if (number && negative) number = -*number;
  return number;
}

// A cell text: trimmed, cut to 32,000 characters and trimmed again; null when empty or holding
// NUL; a number when `numbers` and the text stands for one.
Json text_cell(std::string_view raw, bool numbers) {
  const std::string_view text =
      trim_white_space(first_characters(trim_white_space(raw), kXlsxTextMaxCharacters));
  if (numbers) {
    if (auto number = cell_text_number(text)) return Json(*number);
  }
  if (text.empty() || has_nul(text)) return Json(nullptr);
  return Json(std::string(text));
}

// The text to use as a label: trimmed, nothing when empty or holding NUL, cut to 32,000
// characters.
std::optional<std::string> label_text(std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  if (text.empty() || has_nul(text)) return std::nullopt;
  return std::string(first_characters(text, kXlsxTextMaxCharacters));
}

// The first member among `keys` that holds a string.
const Json* first_string_member(const Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto found = object.find(std::string(key));
    if (found != object.end() && found->is_string()) return &*found;
  }
  return nullptr;
}

std::string lower_full(std::string_view text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, nullptr, status);
  return U_SUCCESS(status) ? out : std::string(text);
}

}  // namespace

bool XlsxHeader::is_numeric() const {
  return format && (*format == "number" || *format == "currency" || *format == "percentage");
}

Json normalize_xlsx_cell(Json value) {
  while (value.is_array() && value.size() == 1) {
    Json element = std::move(value.front());
    value = std::move(element);
  }
  if (value.is_null() || value.is_boolean() || value.is_number()) return value;
  if (value.is_string()) return text_cell(value.get_ref<const std::string&>(), true);
  return text_cell(foundation::write_compact_json(value), false);
}

std::optional<double> parse_xlsx_number(std::string_view text) {
  std::string plain(text);
  const std::size_t comma = plain.find(',');
  if (comma != std::string::npos) {
    std::size_t start = (!plain.empty() && (plain[0] == '+' || plain[0] == '-')) ? 1 : 0;
    std::size_t end = plain.find_first_of(".eE", start);
    if (end == std::string::npos) end = plain.size();
    if (comma >= end || plain.find(',', end) != std::string::npos ||
        !is_grouped_integer(std::string_view(plain).substr(start, end - start))) {
      return std::nullopt;
    }
    std::erase(plain, ',');
  }
  if (!is_decimal_form(plain)) return std::nullopt;
  std::string_view digits = plain;
  if (digits.front() == '+') digits.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::vector<XlsxHeader> build_xlsx_header_records(const std::vector<Json>& values,
                                                  std::size_t first_index, std::size_t max_count) {
  std::vector<XlsxHeader> headers;
  std::size_t index = first_index;
  for (const Json& value : values) {
    if (headers.size() >= max_count) break;
    const std::size_t position = index++;
    if (value.is_string()) {
      if (auto label = label_text(value.get_ref<const std::string&>())) {
        headers.push_back(XlsxHeader{*label, *label, std::nullopt});
      }
      continue;
    }
    if (!value.is_object()) continue;
    XlsxHeader header;
    const Json* label =
        first_string_member(value, {"label", "title", "name", "header", "key", "id"});
    std::optional<std::string> label_found;
    if (label) label_found = label_text(label->get_ref<const std::string&>());
    header.label = label_found ? *label_found : default_xlsx_header_label(position);
    const Json* key = first_string_member(value, {"key", "id", "name", "label"});
    const std::string_view key_text =
        key ? trim_white_space(key->get_ref<const std::string&>()) : std::string_view();
    header.key = key_text.empty() ? header.label : std::string(key_text);
    if (const auto format = value.find("format"); format != value.end() && format->is_string()) {
      header.format = normalized_xlsx_format(format->get_ref<const std::string&>());
    } else if (const auto type = value.find("type"); type != value.end() && type->is_string()) {
      header.format = normalized_xlsx_format(type->get_ref<const std::string&>());
    }
    headers.push_back(std::move(header));
  }
  return headers;
}

std::optional<std::string> normalized_xlsx_format(std::string_view text) {
  const std::string word = internal::ascii_lower(trim_white_space(text));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kWords{{
      {"text", "text"},
      {"string", "text"},
      {"number", "number"},
      {"numeric", "number"},
      {"integer", "number"},
      {"decimal", "number"},
      {"currency", "currency"},
      {"usd", "currency"},
      {"money", "currency"},
      {"dollar", "currency"},
      {"percentage", "percentage"},
      {"percent", "percentage"},
  }};
  for (const auto& [alias, format] : kWords) {
    if (alias == word) return std::string(format);
  }
  return std::nullopt;
}

std::string default_xlsx_header_label(std::size_t index) {
  std::string letters;
  std::size_t n = index + 1;
  while (n > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return "Column " + letters;
}

Json xlsx_header_value(const XlsxHeader& header) {
  if (!header.format) return Json(header.label);
  Json object = Json::object();
  object["label"] = header.label;
  object["format"] = *header.format;
  return object;
}

std::string humanize_xlsx_header(std::string_view key) {
  const auto is_separator = [](std::string_view unit) {
    return unit == "_" || unit == "-" || internal::is_white_space_unit(unit);
  };
  std::string out;
  std::size_t i = 0;
  while (i < key.size()) {
    const std::string_view first = foundation::unit_at(key, i);
    if (is_separator(first)) {
      i += first.size();
      continue;
    }
    std::size_t end = i + first.size();
    while (end < key.size() && !is_separator(foundation::unit_at(key, end))) {
      end += foundation::unit_at(key, end).size();
    }
    if (!out.empty()) out += ' ';
    out += foundation::to_upper_full(first);
    out += key.substr(i + first.size(), end - i - first.size());
    i = end;
  }
  const std::string_view trimmed = trim_white_space(out);
  if (trimmed.empty() || has_nul(trimmed)) return "Column";
  return std::string(first_characters(trimmed, kXlsxTextMaxCharacters));
}

std::string sanitize_xlsx_sheet_name(std::string_view name) {
  std::string replaced(name);
  for (char& c : replaced) {
    if (std::string_view("*/:?[\\]").find(c) != std::string_view::npos) c = ' ';
  }
  const std::string_view trimmed = trim_white_space(replaced);
  if (trimmed.empty() || has_nul(trimmed)) return {};
  return std::string(trim_white_space(first_characters(trimmed, 31)));
}

bool has_xlsx_tabular_key(const Json& object) {
  static constexpr std::array<std::string_view, 14> kTabularKeys{
      "rows",    "data",    "items",   "fields",    "values",     "matrix",     "headers",
      "columns", "records", "entries", "lineItems", "line_items", "categories", "columnNames"};
  if (!object.is_object()) return false;
  for (auto member = object.begin(); member != object.end(); ++member) {
    for (std::string_view key : kTabularKeys) {
      if (member.key() == key) return true;
    }
  }
  return false;
}

bool is_xlsx_aggregate_key(std::string_view key) {
  std::string kept;
  for (std::size_t i = 0; i < key.size();) {
    const std::string_view unit = foundation::unit_at(key, i);
    if (internal::is_alphanumeric_unit(unit)) kept += unit;
    i += unit.size();
  }
  const std::string k = lower_full(kept);
  for (std::string_view whole :
       {"total", "totals", "subtotal", "subtotals", "grandtotal", "aggregates"}) {
    if (k == whole) return true;
  }
  if (k.size() < 5) return false;
  return k.starts_with("total") || k.ends_with("total");
}

}  // namespace vask::turns::tool_proposals
