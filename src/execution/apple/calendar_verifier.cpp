#include "execution/apple/calendar_verifier.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "execution/apple/calendar_resolution.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;

constexpr std::uint64_t kMissingCount = std::numeric_limits<std::uint64_t>::max();

bool text_equals(const Json& result, const char* key, std::string_view expected) {
  const auto found = result.find(key);
  return found != result.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

std::uint64_t unsigned_or_missing(const Json& result, const char* key) {
  const auto found = result.find(key);
  if (found == result.end() || !found->is_number_integer()) return kMissingCount;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const std::int64_t value = found->get<std::int64_t>();
  return value < 0 ? kMissingCount : static_cast<std::uint64_t>(value);
}

std::uint64_t array_length_or_missing(const Json& result, const char* key) {
  const auto found = result.find(key);
  if (found == result.end() || !found->is_array()) return kMissingCount;
  return found->size();
}

}  // namespace

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
AppleCalendarVerifier::verify(const effects::EffectDescriptorV0& effect,
                              const arguments::ResolvedExecutionArguments& arguments,
                              const Json& native_result) const {
  auto record = read_resolved_calendar_arguments(arguments.value);
  if (!record) return std::unexpected(std::string("apple_calendar_verifier_arguments_invalid"));
  const Json result = native_result.is_object() ? native_result : Json::object();
  const bool same_capability = effect.capability_id == capability_id_;
  Json observed = Json::object();
  bool passed = false;

  const auto* create = std::get_if<ResolvedCalendarCreate>(&record->alternative);
  const auto* read = std::get_if<ResolvedCalendarRead>(&record->alternative);
  if (capability_id_ == kAppleCalendarCreateCapabilityId && create != nullptr) {
    const std::string calendar_binding = foundation::sha256_hex(create->calendar_name);
    const auto identifier = result.find("nativeEventIdentifierSha256");
    const auto created = result.find("created");
    passed = same_capability && text_equals(result, "backend", "applescript") &&
             created != result.end() && created->is_boolean() && created->get<bool>() &&
             text_equals(result, "eventBinding", create->event_binding) &&
             text_equals(result, "calendarBinding", calendar_binding) &&
             identifier != result.end() && identifier->is_string() &&
             identifier->get_ref<const std::string&>().size() == 64;
    observed["eventBinding"] = create->event_binding;
    observed["calendarBinding"] = calendar_binding;
    observed["created"] = passed;
  } else if (capability_id_ == kAppleCalendarReadCapabilityId && read != nullptr) {
    const std::string window_binding = foundation::sha256_hex(calendar_resource_identifier(
        read->calendar_name, read->start_local_iso, read->end_local_iso));
    const std::uint64_t count = unsigned_or_missing(result, "returnedCount");
    const std::uint64_t length = array_length_or_missing(result, "events");
    const bool bounded = length <= read->max_events;
    passed = same_capability && text_equals(result, "backend", "eventkit") &&
             text_equals(result, "windowBinding", window_binding) && length == count && bounded;
    observed["windowBinding"] = window_binding;
    observed["returnedCount"] = count;
    observed["bounded"] = bounded;
  } else {
    observed["binding"] = "mismatch";
  }
  return postconditions::PostconditionEvidence{std::string(verifier_id_), passed,
                                               std::move(observed)};
}

}  // namespace vask::execution::apple
