#include "workflow/schema/argument_schema_validation.hpp"

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "remote_connectors/schema/value_comparison.hpp"

namespace vask::workflow::schema {
namespace {

using foundation::Json;
using Kind = SchemaValidationErrorKind;

std::unexpected<SchemaValidationError> fail(Kind kind, const std::string& path) {
  return std::unexpected(SchemaValidationError{kind, path});
}

const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

SchemaValidation validate_value(const Json& schema, const Json& value, std::string& path,
                                std::size_t depth);

// Appends `suffix` to the path for the duration of one nested check.
class PathScope {
 public:
  PathScope(std::string& path, std::string_view suffix) : path_(path), size_(path.size()) {
    path_.append(suffix);
  }
  ~PathScope() { path_.resize(size_); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  std::string& path_;
  std::size_t size_;
};

// Every branch is judged; returns how many succeeded. Branch failures are discarded.
std::size_t count_passing_branches(const Json& branches, const Json& value, std::string& path,
                                   std::size_t depth) {
  std::size_t passed = 0;
  for (const Json& branch : branches) {
    if (validate_value(branch, value, path, depth + 1)) ++passed;
  }
  return passed;
}

SchemaValidation check_len(const Json& schema, std::size_t count, const std::string& path) {
  const Json* lower = member(schema, "minLength");
  if (lower == nullptr) lower = member(schema, "minItems");
  const Json* upper = member(schema, "maxLength");
  if (upper == nullptr) upper = member(schema, "maxItems");
  const std::optional<std::uint64_t> min = remote_connectors::schema::count_bound(lower);
  const std::optional<std::uint64_t> max = remote_connectors::schema::count_bound(upper);
  if ((min && count < *min) || (max && count > *max)) return fail(Kind::ConstraintViolated, path);
  return {};
}

bool is_integer(const Json& number) {
  return number.is_number_integer() || number.is_number_unsigned();
}

// `number` against `bound`: exactly when both are integers (2^53 + 1 stays above 2^53), else as
// doubles.
std::partial_ordering compare_to_bound(const Json& number, const Json& bound) {
  if (is_integer(number) && is_integer(bound)) {
    return remote_connectors::schema::compare_json_numbers(number, bound);
  }
  return number.get<double>() <=> bound.get<double>();
}

SchemaValidation check_numeric_bounds(const Json& schema, const std::string& path,
                                      const Json& number) {
  const Json* minimum = member(schema, "minimum");
  if (minimum != nullptr && minimum->is_number() && compare_to_bound(number, *minimum) < 0) {
    return fail(Kind::ConstraintViolated, path);
  }
  const Json* maximum = member(schema, "maximum");
  if (maximum != nullptr && maximum->is_number() && compare_to_bound(number, *maximum) > 0) {
    return fail(Kind::ConstraintViolated, path);
  }
  return {};
}

SchemaValidation validate_object(const Json& schema, const Json& value, std::string& path,
                                 std::size_t depth) {
  if (!value.is_object()) return fail(Kind::WrongType, path);
  const Json* properties = member(schema, "properties");
  if (properties != nullptr && !properties->is_object()) properties = nullptr;
  const Json* additional = member(schema, "additionalProperties");
  const bool extras_allowed = additional == nullptr || *additional != Json(false);
  for (auto entry = value.begin(); entry != value.end(); ++entry) {
    const Json* property = properties != nullptr ? member(*properties, entry.key()) : nullptr;
    const PathScope scope(path, "." + entry.key());
    if (property != nullptr) {
      if (SchemaValidation judged = validate_value(*property, entry.value(), path, depth + 1);
          !judged) {
        return judged;
      }
    } else if (!extras_allowed) {
      return fail(Kind::UnsupportedField, path);
    }
  }
  return {};
}

SchemaValidation validate_array(const Json& schema, const Json& value, std::string& path,
                                std::size_t depth) {
  if (!value.is_array()) return fail(Kind::WrongType, path);
  if (SchemaValidation length = check_len(schema, value.size(), path); !length) return length;
  const Json* items = member(schema, "items");
  if (items == nullptr) return {};
  for (std::size_t index = 0; index < value.size(); ++index) {
    const PathScope scope(path, "[" + std::to_string(index) + "]");
    if (SchemaValidation judged = validate_value(*items, value[index], path, depth + 1); !judged) {
      return judged;
    }
  }
  return {};
}

SchemaValidation validate_string(const Json& schema, const Json& value, const std::string& path) {
  if (!value.is_string()) return fail(Kind::WrongType, path);
  return check_len(schema, foundation::count_scalar_values(value.get_ref<const std::string&>()),
                   path);
}

SchemaValidation validate_number(const Json& schema, const Json& value, const std::string& path) {
  if (!value.is_number()) return fail(Kind::WrongType, path);
  return check_numeric_bounds(schema, path, value);
}

SchemaValidation validate_integer(const Json& schema, const Json& value, const std::string& path) {
  const bool in_range =
      value.is_number_integer() &&
      (!value.is_number_unsigned() ||
       value.get<std::uint64_t>() <=
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!in_range) return fail(Kind::WrongType, path);
  return check_numeric_bounds(schema, path, value);
}

SchemaValidation validate_value(const Json& schema, const Json& value, std::string& path,
                                std::size_t depth) {
  if (depth > kMaxSchemaDepth || !schema.is_object()) return fail(Kind::UnsupportedSchema, path);

  if (const Json* any_of = member(schema, "anyOf"); any_of != nullptr && any_of->is_array()) {
    if (count_passing_branches(*any_of, value, path, depth) == 0) {
      return fail(Kind::ConstraintViolated, path);
    }
  }
  if (const Json* one_of = member(schema, "oneOf"); one_of != nullptr && one_of->is_array()) {
    if (count_passing_branches(*one_of, value, path, depth) != 1) {
      return fail(Kind::ConstraintViolated, path);
    }
  }
  if (const Json* all_of = member(schema, "allOf"); all_of != nullptr && all_of->is_array()) {
    if (count_passing_branches(*all_of, value, path, depth) != all_of->size()) {
      return fail(Kind::ConstraintViolated, path);
    }
  }
  if (const Json* required = member(schema, "required");
      required != nullptr && required->is_array() && value.is_object()) {
    for (const Json& name : *required) {
      if (!name.is_string()) continue;
      const std::string& key = name.get_ref<const std::string&>();
      if (!value.contains(key)) return fail(Kind::MissingRequiredField, path + "." + key);
    }
  }
  if (const Json* constant = member(schema, "const"); constant != nullptr) {
    if (foundation::json_equal(value, *constant)) return {};
    return fail(Kind::ConstraintViolated, path);
  }
  if (const Json* options = member(schema, "enum"); options != nullptr && options->is_array()) {
    bool listed = false;
    for (const Json& option : *options) listed = listed || foundation::json_equal(value, option);
    if (!listed) return fail(Kind::ConstraintViolated, path);
  }
  const Json* type = member(schema, "type");
  if (type == nullptr || !type->is_string()) return {};
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "null") return value.is_null() ? SchemaValidation{} : fail(Kind::WrongType, path);
  if (name == "boolean") {
    return value.is_boolean() ? SchemaValidation{} : fail(Kind::WrongType, path);
  }
  if (name == "object") return validate_object(schema, value, path, depth);
  if (name == "array") return validate_array(schema, value, path, depth);
  if (name == "string") return validate_string(schema, value, path);
  if (name == "number") return validate_number(schema, value, path);
  if (name == "integer") return validate_integer(schema, value, path);
  return fail(Kind::WrongType, path);
}

}  // namespace

std::string SchemaValidationError::message() const {
  switch (kind) {
    case Kind::BoundedContractExceeded:
      return "workflow arguments exceed the bounded contract";
    case Kind::WrongType:
      return "workflow argument has the wrong type at " + path;
    case Kind::MissingRequiredField:
      return "workflow argument is missing required field " + path;
    case Kind::UnsupportedField:
      return "workflow argument contains an unsupported field at " + path;
    case Kind::ConstraintViolated:
      return "workflow argument violates a schema constraint at " + path;
    case Kind::UnsupportedSchema:
      return "workflow schema is unsupported at " + path;
  }
  return "workflow schema is unsupported at " + path;
}

SchemaValidation validate_schema_bound_arguments(const Json& schema, const Json& arguments) {
  if (foundation::write_compact_json(arguments).size() > kMaxArgumentBytes) {
    return fail(Kind::BoundedContractExceeded, "");
  }
  std::string path = "$";
  return validate_value(schema, arguments, path, 0);
}

}  // namespace vask::workflow::schema
