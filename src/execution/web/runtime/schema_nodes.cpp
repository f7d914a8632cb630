#include "execution/web/runtime/schema_nodes.hpp"

#include <string>

namespace vask::execution::web::runtime::schema {

using foundation::Json;

namespace {

Json type_of(std::string_view name, bool nullable) {
  if (!nullable) return Json(std::string(name));
  return Json::array({std::string(name), "null"});
}

}  // namespace

Json string_node(const StringRule& rule) {
  Json node = Json::object();
  node["type"] = type_of("string", rule.nullable);
  if (rule.min_length) node["minLength"] = *rule.min_length;
  if (rule.max_length) node["maxLength"] = *rule.max_length;
  if (rule.pattern) node["pattern"] = std::string(*rule.pattern);
  return node;
}

Json integer_node(std::int64_t minimum, std::int64_t maximum, bool nullable) {
  Json node = Json::object();
  node["type"] = type_of("integer", nullable);
  node["minimum"] = minimum;
  node["maximum"] = maximum;
  return node;
}

Json array_node(const ArrayRule& rule, Json items) {
  Json node = Json::object();
  node["type"] = "array";
  if (rule.min_items) node["minItems"] = *rule.min_items;
  if (rule.max_items) node["maxItems"] = *rule.max_items;
  if (rule.unique_items) node["uniqueItems"] = true;
  node["items"] = std::move(items);
  return node;
}

Json const_node(Json value) {
  Json node = Json::object();
  node["const"] = std::move(value);
  return node;
}

Json null_node() {
  Json node = Json::object();
  node["type"] = "null";
  return node;
}

Json boolean_node() {
  Json node = Json::object();
  node["type"] = "boolean";
  return node;
}

Json closed_object(std::initializer_list<std::pair<std::string_view, Json>> properties) {
  Json required = Json::array();
  Json members = Json::object();
  for (const auto& [name, node] : properties) {
    required.push_back(std::string(name));
    members[std::string(name)] = node;
  }
  Json object = Json::object();
  object["type"] = "object";
  object["additionalProperties"] = false;
  object["required"] = std::move(required);
  object["properties"] = std::move(members);
  return object;
}

}  // namespace vask::execution::web::runtime::schema
