// The capabilities "project.scratchpad.read" and "project.scratchpad.append" over the working
// scratchpad of the project the turn's chat session belongs to. Resolution pins the scratchpad's
// revision and Markdown digest; execution refuses to read or append when the scratchpad moved on
// in between; verification compares the result with the scratchpad as stored afterwards.
//
// Thread safety: executors and verifiers hold only their store handle and capability id; every
// store call opens its own connection, and the store serialises appends.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/effects/proposal_effect_context.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::projects::tools {

inline constexpr std::string_view kScratchpadReadCapabilityId = "project.scratchpad.read";
inline constexpr std::string_view kScratchpadAppendCapabilityId = "project.scratchpad.append";

struct AppendModelArguments {
  std::string section;
  std::string content;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AppendModelArguments;
    return closed_record("AppendModelArguments", required(&T::section, "section"),
                         required(&T::content, "content"));
  }
};

struct ResolvedScratchpadRead {
  std::string project_id;
  std::int64_t expected_revision = 0;
  std::string expected_markdown_sha256;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedScratchpadRead;
    return closed_record("ResolvedScratchpadRead", required(&T::project_id, "projectId"),
                         required(&T::expected_revision, "expectedRevision"),
                         required(&T::expected_markdown_sha256, "expectedMarkdownSha256"));
  }
};

struct ResolvedScratchpadAppend {
  std::string project_id;
  std::string section;  // trimmed
  std::string content;  // trimmed
  std::int64_t expected_revision = 0;
  std::string expected_markdown_sha256;
  std::string operation_id;  // "scratchpad-tool-" and the SHA-256 of the idempotency key

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedScratchpadAppend;
    return closed_record("ResolvedScratchpadAppend", required(&T::project_id, "projectId"),
                         required(&T::section, "section"), required(&T::content, "content"),
                         required(&T::expected_revision, "expectedRevision"),
                         required(&T::expected_markdown_sha256, "expectedMarkdownSha256"),
                         required(&T::operation_id, "operationId"));
  }
};

// Origin turn id, proposed action id and idempotency key, kept untrimmed.
class ProjectScratchpadEffectContext : public effects::ProposalEffectContext {
 public:
  // Errors: "project_scratchpad_effect_context_invalid" unless each is non-blank after
  // trimming, and free of control characters.
  static std::expected<ProjectScratchpadEffectContext, std::string> create(
      std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key);

 private:
  explicit ProjectScratchpadEffectContext(effects::ProposalEffectContext checked)
      : effects::ProposalEffectContext(std::move(checked)) {}
};

struct ResolvedScratchpadCall {
  effects::EffectDescriptorV0 effect;
  arguments::ResolvedExecutionArguments arguments;
};

// Reads the scratchpad first (a store error gives its code, before anything else is looked
// at), then the arguments. Errors (texts): the store error's code,
// "project_scratchpad_arguments_invalid" (unknown keys, a section blank, over 120 bytes or with a
// control character, content blank, over 32768 bytes or with a NUL),
// "project_scratchpad_capability_unavailable", or a resolved-arguments error's text.
std::expected<ResolvedScratchpadCall, std::string> resolve_project_scratchpad_capability(
    const data::store::DataStore& store, const ProjectScratchpadEffectContext& context,
    std::string_view capability_id, std::string_view project_id, const foundation::Json& arguments);

// The scratchpad as stored when it still has the expected revision and Markdown digest. Errors:
// "project_scratchpad_unavailable" when it cannot be read, "project_scratchpad_changed".
std::expected<data::ProjectScratchpadRecord, direct::NativeExecutionFailure> verified_current(
    const data::store::DataStore& store, std::string_view project_id,
    std::int64_t expected_revision, std::string_view expected_markdown_sha256);

// {projectId, markdown, revision, markdownSha256} and, for an append, section.
foundation::Json scratchpad_result(const data::ProjectScratchpadRecord& record,
                                   const std::optional<std::string>& section);

// The failure with `code` and the family's fixed message, outcome known.
direct::NativeExecutionFailure failure(std::string_view code);

// Registers the read capability, then the append capability. Without a store the executors
// fail every call with "project_scratchpad_unavailable" and the verifiers refuse with that code.
// Errors: the registry's refusal.
direct::DirectStatus register_project_scratchpad_capabilities(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store);

}  // namespace vask::execution::projects::tools
