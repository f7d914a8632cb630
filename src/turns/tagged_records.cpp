#include "turns/tagged_records.hpp"

#include <optional>
#include <utility>

#include "foundation/record_errors.hpp"
#include "turns/internal/record_text.hpp"

namespace vask::turns {
namespace {

using foundation::Json;

constexpr std::string_view kKindKey = "kind";

template <class Kind>
foundation::Result<Kind> read_kind(const Json& value) {
  static constexpr auto names = foundation::enum_text_list<Kind>();
  if (!value.is_string()) return foundation::record_errors::invalid_type(value, "a string");
  const std::string& name = value.get_ref<const std::string&>();
  if (std::optional<Kind> kind = foundation::find_enum<Kind>(name)) return *kind;
  return foundation::record_errors::unknown_variant(name, names);
}

}  // namespace

template <foundation::TextEnum Kind>
foundation::Result<TaggedRecord<Kind>> read_tagged_record(const Json& json) {
  TaggedRecord<Kind> record;
  const Json* tag = nullptr;
  if (json.is_object()) {
    record.variant = Json::object();
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
      if (entry.key() == kKindKey) {
        tag = &entry.value();
      } else {
        record.variant[entry.key()] = entry.value();
      }
    }
  } else if (json.is_array()) {
    record.variant = Json::array();
    for (std::size_t i = 0; i < json.size(); ++i) {
      if (i == 0) {
        tag = &json[0];
      } else {
        record.variant.push_back(json[i]);
      }
    }
  } else {
    return foundation::record_errors::invalid_type(json, "a tagged record");
  }
  if (tag == nullptr) return foundation::record_errors::missing_field(kKindKey);
  foundation::Result<Kind> kind = read_kind<Kind>(*tag);
  if (!kind) return std::unexpected(std::move(kind.error()));
  record.kind = *kind;
  return record;
}

template <foundation::TextEnum Kind>
foundation::Result<TaggedRecord<Kind>> read_tagged_record_text(std::string_view text) {
  return read_record_text(text, read_tagged_record<Kind>);
}

template foundation::Result<TaggedRecord<CompiledWorkflowStepKind>> read_tagged_record(const Json&);
template foundation::Result<TaggedRecord<RoutineScheduleKind>> read_tagged_record(const Json&);
template foundation::Result<TaggedRecord<RawManifestKind>> read_tagged_record(const Json&);
template foundation::Result<TaggedRecord<CompiledWorkflowStepKind>> read_tagged_record_text(
    std::string_view);
template foundation::Result<TaggedRecord<RoutineScheduleKind>> read_tagged_record_text(
    std::string_view);
template foundation::Result<TaggedRecord<RawManifestKind>> read_tagged_record_text(
    std::string_view);

}  // namespace vask::turns
