#include "turns/answers/internal/model_json.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::turns::answers::internal {

using foundation::Json;

Json sentence_list(std::span<const std::string_view> sentences) {
  Json array = Json::array();
  for (std::string_view sentence : sentences) array.push_back(std::string(sentence));
  return array;
}

Json sentence_list(std::initializer_list<std::string_view> sentences) {
  return sentence_list(std::span<const std::string_view>(sentences.begin(), sentences.size()));
}

Json member_or_null(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

const Json* array_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_array() ? &*it : nullptr;
}

const std::string* string_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::size_t first_unit_length(std::string_view text) {
  std::size_t unit = 0;
  for (std::size_t limit = 1; unit == 0 && limit <= text.size(); ++limit) {
    unit = foundation::cut_to_byte_limit(text, limit).size();
  }
  return unit;
}

bool is_white_space_unit(std::string_view unit) {
  return !unit.empty() && foundation::trim_white_space(unit).empty();
}

}  // namespace vask::turns::answers::internal
