// The variant tag of tagged records that other areas store as JSON (compiled workflow steps,
// routine schedules, MCP server manifests) and a small record nested in stored JSON. A tagged
// record is read here only as far as its tag: the tag is checked and the remaining members are
// handed on, untouched, to the reader of the chosen variant.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record_enum.hpp"
#include "inference/contracts/completion_receipt.hpp"

namespace vask::turns {

enum class CompiledWorkflowStepKind { effect, deferred, pause };

constexpr auto enum_texts(CompiledWorkflowStepKind) {
  using enum CompiledWorkflowStepKind;
  return std::to_array<foundation::EnumText<CompiledWorkflowStepKind>>(
      {{effect, "effect"}, {deferred, "deferred"}, {pause, "pause"}});
}

enum class RoutineScheduleKind { once, fixed_interval, cron };

constexpr auto enum_texts(RoutineScheduleKind) {
  using enum RoutineScheduleKind;
  return std::to_array<foundation::EnumText<RoutineScheduleKind>>(
      {{once, "once"}, {fixed_interval, "fixed_interval"}, {cron, "cron"}});
}

enum class RawManifestKind { local_stdio, remote_https };

constexpr auto enum_texts(RawManifestKind) {
  using enum RawManifestKind;
  return std::to_array<foundation::EnumText<RawManifestKind>>(
      {{local_stdio, "local_stdio"}, {remote_https, "remote_https"}});
}

// A tagged record split into its tag and the members of its variant: an object without `kind`
// (object form) or the elements after the first (array form).
template <class Kind>
struct TaggedRecord {
  Kind kind{};
  foundation::Json variant;
};

// Reads the tag of a tagged record. `kind` may stand anywhere among the members and must be a
// string equal to one of Kind's names byte for byte; a missing `kind` (or an empty array) is
// "missing field `kind`". Fails with the record readers' messages.
// Instantiated for CompiledWorkflowStepKind, RoutineScheduleKind and RawManifestKind.
template <foundation::TextEnum Kind>
foundation::Result<TaggedRecord<Kind>> read_tagged_record(const foundation::Json& json);

// As read_tagged_record, from JSON text.
template <foundation::TextEnum Kind>
foundation::Result<TaggedRecord<Kind>> read_tagged_record_text(std::string_view text);

// Prompt-cache figures of one local completion, as the content-model worker reports them.
using LocalPromptCacheDiagnostics = inference::contracts::LocalPromptCacheDiagnostics;

}  // namespace vask::turns
