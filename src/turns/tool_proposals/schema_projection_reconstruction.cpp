#include "turns/tool_proposals/schema_projection_reconstruction.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/diagnostic_field_name.hpp"
#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using Segments = std::vector<SchemaProjectionPathSegment>;
using Operation = SchemaProjectionMoveOperationV2;

std::unexpected<ToolProposalError> mismatch(std::string path, std::string_view code) {
  return std::unexpected(ToolProposalError::invalid_arguments_at(std::move(path), code));
}

std::string member_path(std::string_view base, std::string_view name) {
  return std::string(base) + "." + foundation::privacy_safe_diagnostic_field_name(name);
}

const Json* object_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const Json* properties_of(const Json& schema) {
  const Json* properties = object_member(schema, "properties");
  return properties != nullptr && properties->is_object() ? properties : nullptr;
}

bool lists_property(const Json& schema, std::string_view field) {
  const Json* properties = properties_of(schema);
  return properties != nullptr && properties->contains(field);
}

// The schema reached from `schema` along `segments`, or nothing.
const Json* schema_along(const Json& schema, const Segments& segments) {
  const Json* at = &schema;
  for (const auto& segment : segments) {
    if (const auto* name = std::get_if<std::string>(&segment)) {
      const Json* properties = properties_of(*at);
      at = properties == nullptr ? nullptr : object_member(*properties, *name);
    } else {
      at = object_member(*at, "items");
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

// The value reached from `value` along `segments`, or nothing.
Json* value_along(Json& value, const Segments& segments) {
  Json* at = &value;
  for (const auto& segment : segments) {
    if (const auto* name = std::get_if<std::string>(&segment)) {
      if (!at->is_object()) return nullptr;
      const auto found = at->find(*name);
      if (found == at->end()) return nullptr;
      at = &*found;
    } else {
      const std::size_t index = std::get<std::size_t>(segment);
      if (!at->is_array() || index >= at->size()) return nullptr;
      at = &(*at)[index];
    }
  }
  return at;
}

void collect_field_owners(const Json& value, const Json& schema, std::string_view field,
                          Segments& stack, std::vector<Segments>& owners) {
  const Json* properties = properties_of(schema);
  if (properties == nullptr || !value.is_object()) return;
  for (const auto& [name, property_schema] : properties->items()) {
    const Json* member = object_member(value, name);
    if (member == nullptr) continue;
    stack.emplace_back(name);
    if (member->is_object()) {
      if (lists_property(property_schema, field)) owners.push_back(stack);
      collect_field_owners(*member, property_schema, field, stack, owners);
    } else if (member->is_array() && member->size() == 1 && (*member)[0].is_object()) {
      if (const Json* items = object_member(property_schema, "items")) {
        stack.emplace_back(std::size_t{0});
        if (lists_property(*items, field)) owners.push_back(stack);
        collect_field_owners((*member)[0], *items, field, stack, owners);
        stack.pop_back();
      }
    }
    stack.pop_back();
  }
}

void collect_broadcast_owners(const Json& value, const Json& schema, std::string_view field,
                              Segments& stack, std::vector<Segments>& owners) {
  const Json* properties = properties_of(schema);
  if (properties == nullptr || !value.is_object()) return;
  for (const auto& [name, property_schema] : properties->items()) {
    const Json* member = object_member(value, name);
    if (member == nullptr) continue;
    stack.emplace_back(name);
    if (member->is_object()) {
      collect_broadcast_owners(*member, property_schema, field, stack, owners);
    } else if (member->is_array()) {
      const Json* items = object_member(property_schema, "items");
      const Json* required = items == nullptr ? nullptr : object_member(*items, "required");
      const bool required_here =
          required != nullptr && required->is_array() &&
          std::ranges::any_of(*required, [&](const Json& entry) { return entry == field; });
      if (items != nullptr && lists_property(*items, field) && required_here &&
          member->size() >= 2 &&
          std::ranges::all_of(*member, [](const Json& element) { return element.is_object(); })) {
        owners.push_back(stack);
      }
    }
    stack.pop_back();
  }
}

struct LeafValue {
  Json value;
  Operation operation = Operation::exact_value_move;
};

LeafValue schema_projected_leaf_value(const Json& source, const Json& leaf_schema) {
  if (source.is_object() && source.size() >= 2 && source.contains("value") &&
      source.contains("type")) {
    const bool echoes = std::ranges::all_of(source.items(), [&](const auto& member) {
      if (member.key() == "value") return true;
      const Json* keyword = object_member(leaf_schema, member.key());
      return keyword != nullptr && foundation::json_equal(*keyword, member.value());
    });
    if (echoes && validate_schema_value_at(source["value"], leaf_schema, "$", false)) {
      return {source["value"], Operation::schema_echo_value_move};
    }
  }
  return {source, Operation::exact_value_move};
}

std::string source_path(std::string_view base, std::string_view field, Operation operation) {
  std::string path = member_path(base, field);
  if (operation == Operation::schema_echo_value_move) path += ".value";
  return path;
}

class Reconciler {
 public:
  explicit Reconciler(std::vector<SchemaProjectionMoveV2>& moves) : moves_(moves) {}

  ToolProposalStatus reconcile(Json& value, const Json& schema, const std::string& path) {
    if (!value.is_object()) {
      const Json* items = object_member(schema, "items");
      if (!value.is_array() || items == nullptr) return {};
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto done = reconcile(value[i], *items, path + "[" + std::to_string(i) + "]"); !done) {
          return done;
        }
      }
      return {};
    }
    const Json* properties = properties_of(schema);
    if (properties == nullptr) return mismatch(path, "schema_projection_object_unowned");
    std::vector<std::string> misplaced;
    for (const auto& [name, _] : value.items()) {
      if (!properties->contains(name)) misplaced.push_back(name);
    }
    std::ranges::sort(misplaced);
    for (const std::string& field : misplaced) {
      if (auto placed = place(value, schema, path, field); !placed) return placed;
    }
    for (const auto& [name, property_schema] : properties->items()) {
      const auto member = value.find(name);
      if (member == value.end()) continue;
      if (auto done = reconcile(*member, property_schema, member_path(path, name)); !done) {
        return done;
      }
    }
    return {};
  }

 private:
  ToolProposalStatus place(Json& object, const Json& schema, const std::string& path,
                           const std::string& field) {
    if (moves_.size() >= kMaxSchemaProjectionMoves) {
      return mismatch(path, "schema_projection_move_limit_exceeded");
    }
    const Json* present = object_member(object, field);
    if (present == nullptr) return mismatch(path, "schema_projection_source_missing");
    const Json source = *present;

    Segments stack;
    std::vector<Segments> owners;
    collect_field_owners(object, schema, field, stack, owners);
    std::vector<std::pair<Segments, LeafValue>> compatible;
    for (Segments& owner : owners) {
      const Json* owner_schema = schema_along(schema, owner);
      const Json* leaf_schema = owner_schema == nullptr ? nullptr : properties_of(*owner_schema);
      leaf_schema = leaf_schema == nullptr ? nullptr : object_member(*leaf_schema, field);
      if (leaf_schema == nullptr) continue;
      LeafValue leaf = schema_projected_leaf_value(source, *leaf_schema);
      const Json* destination = value_along(object, owner);
      const Json* held = destination == nullptr ? nullptr : object_member(*destination, field);
      if (held == nullptr || foundation::json_equal(*held, leaf.value)) {
        compatible.emplace_back(std::move(owner), std::move(leaf));
      }
    }

    if (owners.empty()) {
      std::vector<Segments> broadcast;
      collect_broadcast_owners(object, schema, field, stack, broadcast);
      if (broadcast.size() == 1) {
        auto made = broadcast_to(object, schema, path, field, source, broadcast.front());
        if (!made) return std::unexpected(made.error());
        if (*made) return {};
      }
      return mismatch(path, broadcast.size() >= 2 ? "schema_projection_field_ambiguous"
                                                  : "schema_projection_field_unowned");
    }
    if (compatible.empty()) return mismatch(member_path(path, field), "schema_projection_field_conflict");
    if (compatible.size() >= 2) {
      return mismatch(member_path(path, field), "schema_projection_field_ambiguous");
    }
    auto& [owner, leaf] = compatible.front();
    foundation::json_swap_remove(object, field);
    Json* destination = value_along(object, owner);
    if (destination == nullptr || !destination->is_object()) {
      return mismatch(path, "schema_projection_destination_missing");
    }
    if (!destination->contains(field)) (*destination)[field] = leaf.value;
    moves_.push_back({leaf.operation, source_path(path, field, leaf.operation),
                      member_path(schema_projection_path(path, owner), field)});
    return {};
  }

  // Copies the field into every item of the one broadcast owner; false when refused.
  ToolProposalResult<bool> broadcast_to(Json& object, const Json& schema, const std::string& path,
                                        const std::string& field, const Json& source,
                                        const Segments& owner) {
    const std::string owner_path = schema_projection_path(path, owner);
    const Json* array_schema = schema_along(schema, owner);
    const Json* items = array_schema == nullptr ? nullptr : object_member(*array_schema, "items");
    const Json* properties = items == nullptr ? nullptr : properties_of(*items);
    const Json* leaf_schema = properties == nullptr ? nullptr : object_member(*properties, field);
    if (leaf_schema == nullptr) return mismatch(owner_path, "schema_projection_destination_missing");
    LeafValue leaf = schema_projected_leaf_value(source, *leaf_schema);

    const Json* array = value_along(object, owner);
    if (array == nullptr || !array->is_array() || array->empty()) return false;
    for (const Json& element : *array) {
      const Json* held = object_member(element, field);
      if (held != nullptr && !foundation::json_equal(*held, leaf.value)) return false;
    }
    if (array->size() + moves_.size() > kMaxSchemaProjectionMoves) {
      return mismatch(path, "schema_projection_move_limit_exceeded");
    }
    foundation::json_swap_remove(object, field);
    Json* target = value_along(object, owner);
    if (target == nullptr || !target->is_array()) {
      return mismatch(owner_path, "schema_projection_destination_missing");
    }
    for (std::size_t i = 0; i < target->size(); ++i) {
      Json& element = (*target)[i];
      const std::string element_path = owner_path + "[" + std::to_string(i) + "]";
      if (!element.is_object()) {
        return mismatch(element_path, "schema_projection_destination_type_invalid");
      }
      if (!element.contains(field)) element[field] = leaf.value;
      moves_.push_back({leaf.operation, source_path(path, field, leaf.operation),
                        member_path(element_path, field)});
    }
    return true;
  }

  std::vector<SchemaProjectionMoveV2>& moves_;
};

}  // namespace

ToolProposalStatus reconcile_schema_projection(Json& value, const Json& schema,
                                               const std::string& path,
                                               std::vector<SchemaProjectionMoveV2>& moves) {
  return Reconciler(moves).reconcile(value, schema, path);
}

std::string schema_projection_path(std::string_view base, const Segments& segments) {
  std::string path(base);
  for (const auto& segment : segments) {
    if (const auto* name = std::get_if<std::string>(&segment)) {
      path += "." + foundation::privacy_safe_diagnostic_field_name(*name);
    } else {
      path += "[" + std::to_string(std::get<std::size_t>(segment)) + "]";
    }
  }
  return path;
}

BoundedSchemaProjectionMoves bounded_schema_projection_moves(
    const std::vector<SchemaProjectionMoveV2>& moves) {
  BoundedSchemaProjectionMoves bounded;
  bounded.moves.assign(moves.begin(),
                       moves.begin() + static_cast<std::ptrdiff_t>(
                                           std::min(moves.size(), kMaxSchemaProjectionMoves)));
  bounded.count = static_cast<std::uint16_t>(
      std::min<std::size_t>(moves.size(), std::numeric_limits<std::uint16_t>::max()));
  bounded.truncated = moves.size() > kMaxSchemaProjectionMoves;
  return bounded;
}

}  // namespace vask::turns::tool_proposals
