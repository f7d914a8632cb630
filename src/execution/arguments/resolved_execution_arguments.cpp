#include "execution/arguments/resolved_execution_arguments.hpp"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "execution/arguments/identity_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::arguments {

namespace {

std::unexpected<ResolvedArgumentsError> fail(ResolvedArgumentsErrorKind kind,
                                             std::string detail = {}) {
  return std::unexpected(ResolvedArgumentsError{kind, std::move(detail)});
}

}  // namespace

std::string ResolvedArgumentsError::message() const {
  switch (kind) {
    case ResolvedArgumentsErrorKind::UnsupportedSchema:
      return "resolved argument schema is unsupported";
    case ResolvedArgumentsErrorKind::InvalidField:
      return "resolved arguments have an invalid " + detail;
    case ResolvedArgumentsErrorKind::ValueMustBeObject:
      return "resolved argument value must be a JSON object";
    case ResolvedArgumentsErrorKind::TooLarge:
      return "resolved arguments exceed the native tools limit";
    case ResolvedArgumentsErrorKind::Serialize:
      return "resolved arguments could not be serialized: " + detail;
  }
  return "resolved argument schema is unsupported";
}

ArgumentsResult<ResolvedExecutionArguments> ResolvedExecutionArguments::create(
    std::string_view capability_id, std::string_view operation, foundation::Json value) {
  ResolvedExecutionArguments arguments{kResolvedArgumentsSchemaVersion, std::string(capability_id),
                                       std::string(operation), std::move(value)};
  if (auto valid = arguments.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return arguments;
}

ArgumentsResult<void> ResolvedExecutionArguments::validate() const {
  if (schema_version != kResolvedArgumentsSchemaVersion) {
    return fail(ResolvedArgumentsErrorKind::UnsupportedSchema);
  }
  if (!is_identity_text(capability_id, kMaxResolvedArgumentTextBytes)) {
    return fail(ResolvedArgumentsErrorKind::InvalidField, "capability id");
  }
  if (!is_identity_text(operation, kMaxResolvedArgumentTextBytes)) {
    return fail(ResolvedArgumentsErrorKind::InvalidField, "operation");
  }
  if (!value.is_object()) return fail(ResolvedArgumentsErrorKind::ValueMustBeObject);
  const ArgumentsResult<std::string> bytes = canonical_json_bytes(*this);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() > kMaxResolvedArgumentsCanonicalBytes) {
    return fail(ResolvedArgumentsErrorKind::TooLarge);
  }
  return {};
}

ArgumentsResult<std::string> ResolvedExecutionArguments::digest() const {
  if (auto valid = validate(); !valid) return std::unexpected(std::move(valid.error()));
  const ArgumentsResult<std::string> bytes = canonical_json_bytes(*this);
  if (!bytes) return std::unexpected(bytes.error());
  return foundation::sha256_hex(*bytes);
}

ArgumentsResult<bool> ResolvedExecutionArguments::digest_matches(std::string_view expected) const {
  if (!is_lower_hex_digest(expected)) return false;
  const ArgumentsResult<std::string> actual = digest();
  if (!actual) return std::unexpected(actual.error());
  return *actual == expected;
}

ArgumentsResult<std::string> canonical_json_bytes(const ResolvedExecutionArguments& arguments) {
  // The writer itself cannot fail; copying a large value can run out of memory.
  try {
    return foundation::canonical_json_string(foundation::write_json_value(arguments));
  } catch (const std::bad_alloc&) {
    return fail(ResolvedArgumentsErrorKind::Serialize, "out of memory");
  }
}

foundation::Json canonicalize(foundation::Json value) {
  if (value.is_array()) {
    for (foundation::Json& element : value) element = canonicalize(std::move(element));
    return value;
  }
  if (!value.is_object()) return value;
  std::vector<std::pair<std::string, foundation::Json>> members;
  members.reserve(value.size());
  for (auto member = value.begin(); member != value.end(); ++member) {
    members.emplace_back(member.key(), canonicalize(std::move(member.value())));
  }
  // std::string compares as unsigned bytes, so a prefix sorts first and non-ASCII after ASCII.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  foundation::Json sorted = foundation::Json::object();
  for (auto& [key, member] : members) sorted[key] = std::move(member);
  return sorted;
}

}  // namespace vask::execution::arguments
