#include "turns/tool_proposals/model_values.hpp"

#include <cstddef>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

// How many elements or members of one level are flattened.
constexpr std::size_t kModelTextBreadth = 256;

void append_model_texts(const Json& value, std::vector<std::string>& texts) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      return;
    case Json::value_t::boolean:
      texts.emplace_back(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      texts.push_back(foundation::write_compact_json(value));
      return;
    case Json::value_t::string: {
      const std::string_view trimmed =
          foundation::trim_white_space(value.get_ref<const std::string&>());
      if (!trimmed.empty()) texts.emplace_back(trimmed);
      return;
    }
    case Json::value_t::array:
    case Json::value_t::object: {
      std::size_t taken = 0;
      for (const Json& element : value) {
        if (taken++ == kModelTextBreadth) break;
        append_model_texts(element, texts);
      }
      return;
    }
  }
}

std::string join_paragraphs(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += "\n\n";
    joined += text;
  }
  return joined;
}

std::optional<std::string> nonempty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<Json> take_first_value(Json& object, AliasKeys keys) {
  if (!object.is_object()) return std::nullopt;
  std::optional<Json> taken;
  for (std::string_view key : keys) {
    const auto member = object.find(key);
    if (member == object.end()) continue;
    taken = std::move(*member);
    foundation::json_swap_remove(object, key);
    break;
  }
  if (!taken) return std::nullopt;
  for (std::string_view key : keys) {
    const auto member = object.find(key);
    if (member != object.end() && foundation::json_equal(*member, *taken)) {
      foundation::json_swap_remove(object, key);
    }
  }
  return taken;
}

std::optional<Json> take_first_value(Json& object, std::initializer_list<std::string_view> keys) {
  return take_first_value(object, AliasKeys(keys.begin(), keys.size()));
}

std::optional<std::string> take_first_string(Json& object, AliasKeys keys) {
  const std::optional<Json> value = take_first_value(object, keys);
  if (!value) return std::nullopt;
  if (value->is_string()) {
    return std::string(foundation::trim_white_space(value->get_ref<const std::string&>()));
  }
  if (value->is_number()) return foundation::write_compact_json(*value);
  return std::nullopt;
}

std::optional<std::string> take_first_string(Json& object,
                                             std::initializer_list<std::string_view> keys) {
  return take_first_string(object, AliasKeys(keys.begin(), keys.size()));
}

std::optional<std::string> take_first_model_text(Json& object, AliasKeys keys) {
  const std::optional<Json> value = take_first_value(object, keys);
  if (!value) return std::nullopt;
  return nonempty(join_paragraphs(model_text_values(*value)));
}

std::optional<std::string> take_first_model_text(Json& object,
                                                 std::initializer_list<std::string_view> keys) {
  return take_first_model_text(object, AliasKeys(keys.begin(), keys.size()));
}

std::vector<std::string> model_text_values(const Json& value) {
  std::vector<std::string> texts;
  append_model_texts(value, texts);
  return texts;
}

std::optional<std::string> model_value_as_markdown(const Json& value) {
  if (value.is_string()) {
    return nonempty(std::string(foundation::trim_white_space(value.get_ref<const std::string&>())));
  }
  if (value.is_array()) {
    std::vector<std::string> texts;
    for (const Json& element : value) append_model_texts(element, texts);
    return nonempty(join_paragraphs(texts));
  }
  if (!value.is_object()) return std::nullopt;
  std::vector<std::string> sections;
  for (const auto& member : value.items()) {
    const std::string_view name = foundation::trim_white_space(member.key());
    std::string text = join_paragraphs(model_text_values(member.value()));
    if (name.empty() || text.empty()) continue;
    sections.push_back("## " + std::string(name) + "\n\n" + text);
  }
  return nonempty(join_paragraphs(sections));
}

}  // namespace vask::turns::tool_proposals
