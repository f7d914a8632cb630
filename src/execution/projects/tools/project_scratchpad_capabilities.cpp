#include "execution/projects/tools/project_scratchpad_capabilities.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "data/store/projects/project_scratchpad_store.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::projects::tools {

namespace {

using foundation::Json;

constexpr std::string_view kFailureMessage =
    "the local project scratchpad operation could not be completed";
constexpr std::string_view kArgumentsInvalid = "project_scratchpad_arguments_invalid";
constexpr std::string_view kCapabilityUnavailable = "project_scratchpad_capability_unavailable";
constexpr std::string_view kScratchpadUnavailable = "project_scratchpad_unavailable";
constexpr std::size_t kSectionMaxBytes = 120;
constexpr std::size_t kContentMaxBytes = 32768;

constexpr std::string_view kReadArgumentSchema =
    R"({"type":"object","additionalProperties":false,"properties":{}})";
constexpr std::string_view kAppendArgumentSchema =
    R"({"type":"object","additionalProperties":false,"required":["section","content"],)"
    R"("properties":{"section":{"type":"string","minLength":1,"maxLength":120},"content":)"
    R"({"type":"string","minLength":1,"maxLength":32768}}})";
constexpr std::string_view kReadResultSchema =
    R"({"type":"object","additionalProperties":false,"required":["projectId","markdown",)"
    R"("revision","markdownSha256"],"properties":{"projectId":{"type":"string"},"markdown":)"
    R"({"type":"string"},"revision":{"type":"integer","minimum":0},"markdownSha256":)"
    R"({"type":"string","minLength":64,"maxLength":64}}})";
constexpr std::string_view kAppendResultSchema =
    R"({"type":"object","additionalProperties":false,"required":["projectId","section",)"
    R"("revision","markdownSha256"],"properties":{"projectId":{"type":"string"},"section":)"
    R"({"type":"string"},"revision":{"type":"integer","minimum":1},"markdownSha256":)"
    R"({"type":"string","minLength":64,"maxLength":64}}})";

struct ScratchpadCapability {
  std::string_view capability_id;
  std::string_view operation;
  std::string_view router_description;
  std::string_view argument_schema;
  std::string_view result_schema;
  std::string_view executor_id;
  std::string_view verifier_id;
  std::string_view title_key;
  effects::Reversibility reversibility;
};

constexpr std::array<ScratchpadCapability, 2> kCapabilities{{
    {kScratchpadReadCapabilityId, "read_project_scratchpad",
     "Read the active project's persistent working scratchpad on this Mac.", kReadArgumentSchema,
     kReadResultSchema, "project.scratchpad.read.native.v1",
     "project.scratchpad.read.postcondition.v1", "capabilities.projectScratchpad.read.title",
     effects::Reversibility::no_mutation},
    {kScratchpadAppendCapabilityId, "append_project_scratchpad",
     "Append intermediate findings, calculation logs, or milestone checklist items to one named "
     "section of the active project's persistent working scratchpad.",
     kAppendArgumentSchema, kAppendResultSchema, "project.scratchpad.append.native.v1",
     "project.scratchpad.append.postcondition.v1", "capabilities.projectScratchpad.append.title",
     effects::Reversibility::reversible},
}};

const ScratchpadCapability* find_capability(std::string_view capability_id) {
  for (const ScratchpadCapability& capability : kCapabilities) {
    if (capability.capability_id == capability_id) return &capability;
  }
  return nullptr;
}

routing::CapabilityDescriptor descriptor(const ScratchpadCapability& capability) {
  routing::CapabilityDescriptor made;
  made.capability_id = std::string(capability.capability_id);
  made.router_description = std::string(capability.router_description);
  made.input_schema = foundation::read_json(capability.argument_schema).value();
  made.output_schema = foundation::read_json(capability.result_schema).value();
  made.downstream_model_schema = made.input_schema;
  made.native_executor_id = std::string(capability.executor_id);
  made.resource_resolver_id = "project.scratchpad.active_project.resolver.v1";
  made.postcondition_verifier_id = std::string(capability.verifier_id);
  made.idempotency_strategy = "turn_action_exactly_once";
  made.receipt_renderer_id = "project.scratchpad.receipt.v1";
  made.localization_keys = {std::string(capability.title_key), "capabilities.common.complete"};
  made.effect_metadata_inputs = {"operation", "origin_turn_id", "canonical_resources",
                                 "resolved_argument_digest"};
  return made;
}

bool valid_section(std::string_view section) {
  return !foundation::trim_white_space(section).empty() && section.size() <= kSectionMaxBytes &&
         !foundation::has_control_character(section);
}

bool valid_content(std::string_view content) {
  return !foundation::trim_white_space(content).empty() && content.size() <= kContentMaxBytes &&
         content.find('\0') == std::string_view::npos;
}

// The resolved value of `capability`, built from the model's arguments and the pinned state.
std::expected<Json, std::string> resolved_value(const ScratchpadCapability& capability,
                                                const ProjectScratchpadEffectContext& context,
                                                std::string_view project_id,
                                                std::int64_t revision, const std::string& digest,
                                                const Json& arguments) {
  if (capability.capability_id == kScratchpadReadCapabilityId) {
    // The read takes no arguments: only an empty object (or an empty array) is accepted.
    if (!(arguments.is_object() || arguments.is_array()) || !arguments.empty()) {
      return std::unexpected(std::string(kArgumentsInvalid));
    }
    return foundation::write_json_value(
        ResolvedScratchpadRead{std::string(project_id), revision, digest});
  }
  auto read = foundation::read_json_value<AppendModelArguments>(arguments);
  if (!read || !valid_section(read->section) || !valid_content(read->content)) {
    return std::unexpected(std::string(kArgumentsInvalid));
  }
  return foundation::write_json_value(ResolvedScratchpadAppend{
      std::string(project_id), std::string(foundation::trim_white_space(read->section)),
      std::string(foundation::trim_white_space(read->content)), revision, digest,
      "scratchpad-tool-" + foundation::sha256_hex(context.idempotency_key())});
}

class ProjectScratchpadExecutor final : public direct::NativeExecutor {
 public:
  ProjectScratchpadExecutor(std::optional<data::store::DataStore> store,
                            const ScratchpadCapability& capability)
      : store_(std::move(store)), capability_(capability) {}

  std::string executor_id() const override { return std::string(capability_.executor_id); }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (effect.capability_id != capability_.capability_id) {
      return std::unexpected(failure("project_scratchpad_capability_mismatch"));
    }
    if (!store_) return std::unexpected(failure(kScratchpadUnavailable));
    if (capability_.capability_id == kScratchpadAppendCapabilityId) return append(arguments);
    auto resolved = foundation::read_json_value<ResolvedScratchpadRead>(arguments.value);
    if (!resolved) return std::unexpected(failure(kArgumentsInvalid));
    auto current = verified_current(*store_, resolved->project_id, resolved->expected_revision,
                                    resolved->expected_markdown_sha256);
    if (!current) return std::unexpected(std::move(current.error()));
    return scratchpad_result(*current, std::nullopt);
  }

 private:
  std::expected<Json, direct::NativeExecutionFailure> append(
      const arguments::ResolvedExecutionArguments& arguments) const {
    auto resolved = foundation::read_json_value<ResolvedScratchpadAppend>(arguments.value);
    if (!resolved) return std::unexpected(failure(kArgumentsInvalid));
    auto current = verified_current(*store_, resolved->project_id, resolved->expected_revision,
                                    resolved->expected_markdown_sha256);
    if (!current) return std::unexpected(std::move(current.error()));
    auto appended = data::store::append_project_scratchpad(
        *store_, {resolved->operation_id, resolved->project_id, resolved->section,
                 resolved->content});
    if (!appended) return std::unexpected(failure("project_scratchpad_append_failed"));
    return scratchpad_result(appended->value, resolved->section);
  }

  std::optional<data::store::DataStore> store_;
  const ScratchpadCapability& capability_;
};

class ProjectScratchpadVerifier final : public postconditions::PostconditionVerifier {
 public:
  ProjectScratchpadVerifier(std::optional<data::store::DataStore> store,
                            const ScratchpadCapability& capability)
      : store_(std::move(store)), capability_(capability) {}

  std::string_view verifier_id() const override { return capability_.verifier_id; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const Json& native_result) const override {
    const auto project = arguments.value.find("projectId");
    if (!arguments.value.is_object() || project == arguments.value.end() ||
        !project->is_string()) {
      return std::unexpected(std::string(kArgumentsInvalid));
    }
    const std::string project_id = project->get<std::string>();
    if (!store_) return std::unexpected(std::string(kScratchpadUnavailable));
    auto stored = data::store::get_project_scratchpad(*store_, project_id);
    if (!stored) return std::unexpected(std::move(stored.error().code));
    const std::string digest = foundation::sha256_hex(stored->markdown);
    const auto field = [&](std::string_view key) -> const Json* {
      if (!native_result.is_object()) return nullptr;
      const auto found = native_result.find(key);
      return found == native_result.end() ? nullptr : &*found;
    };
    const Json* revision = field("revision");
    const Json* markdown_sha256 = field("markdownSha256");
    const Json* result_project = field("projectId");
    const bool revision_matched =
        revision != nullptr && revision->is_number_integer() &&
        (revision->is_number_unsigned() || revision->get<std::int64_t>() >= 0) &&
        revision->get<std::uint64_t>() == stored->revision;
    const bool digest_matched = markdown_sha256 != nullptr && markdown_sha256->is_string() &&
                                markdown_sha256->get<std::string>() == digest;
    const bool project_matched = result_project != nullptr && result_project->is_string() &&
                                 result_project->get<std::string>() == project_id;
    const bool verified = revision_matched && digest_matched && project_matched &&
                          effect.capability_id == capability_.capability_id;
    Json observed = Json::object();
    observed["projectId"] = project_id;
    observed["revision"] = stored->revision;
    observed["markdownSha256"] = digest;
    observed["revisionMatched"] = revision_matched;
    observed["digestMatched"] = digest_matched;
    return postconditions::PostconditionEvidence{std::string(capability_.verifier_id), verified,
                                                 std::move(observed)};
  }

 private:
  std::optional<data::store::DataStore> store_;
  const ScratchpadCapability& capability_;
};

}  // namespace

std::expected<ProjectScratchpadEffectContext, std::string> ProjectScratchpadEffectContext::create(
    std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key) {
  auto checked = effects::ProposalEffectContext::checked(
      std::move(origin_turn_id), std::move(proposed_action_id), std::move(idempotency_key),
      std::nullopt);
  if (!checked) return std::unexpected(std::string("project_scratchpad_effect_context_invalid"));
  return ProjectScratchpadEffectContext(std::move(*checked));
}

std::expected<ResolvedScratchpadCall, std::string> resolve_project_scratchpad_capability(
    const data::store::DataStore& store, const ProjectScratchpadEffectContext& context,
    std::string_view capability_id, std::string_view project_id, const Json& arguments) {
  auto scratchpad = data::store::get_project_scratchpad(store, project_id);
  if (!scratchpad) return std::unexpected(std::move(scratchpad.error().code));
  const std::string digest = foundation::sha256_hex(scratchpad->markdown);
  const ScratchpadCapability* capability = find_capability(capability_id);
  if (capability == nullptr) return std::unexpected(std::string(kCapabilityUnavailable));
  auto value = resolved_value(*capability, context, project_id,
                              static_cast<std::int64_t>(scratchpad->revision), digest, arguments);
  if (!value) return std::unexpected(std::move(value.error()));
  auto resolved = arguments::ResolvedExecutionArguments::create(
      capability->capability_id, capability->operation, std::move(*value));
  if (!resolved) return std::unexpected(resolved.error().message());
  auto argument_digest = resolved->digest();
  if (!argument_digest) return std::unexpected(argument_digest.error().message());
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(capability->operation);
  effect.capability_id = std::string(capability->capability_id);
  effect.canonical_resources.push_back({"project_scratchpad", std::string(project_id), digest});
  effect.data_classes = {"private_project_working_memory"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = capability->reversibility;
  effect.origin_turn_id = context.origin_turn_id();
  effect.proposed_action_id = context.proposed_action_id();
  effect.resolved_argument_digest = std::move(*argument_digest);
  effect.idempotency_key = context.idempotency_key();
  return ResolvedScratchpadCall{std::move(effect), std::move(*resolved)};
}

std::expected<data::ProjectScratchpadRecord, direct::NativeExecutionFailure> verified_current(
    const data::store::DataStore& store, std::string_view project_id,
    std::int64_t expected_revision, std::string_view expected_markdown_sha256) {
  auto stored = data::store::get_project_scratchpad(store, project_id);
  if (!stored) return std::unexpected(failure(kScratchpadUnavailable));
  if (expected_revision < 0 || stored->revision != static_cast<std::uint64_t>(expected_revision) ||
      foundation::sha256_hex(stored->markdown) != expected_markdown_sha256) {
    return std::unexpected(failure("project_scratchpad_changed"));
  }
  return std::move(*stored);
}

Json scratchpad_result(const data::ProjectScratchpadRecord& record,
                       const std::optional<std::string>& section) {
  Json result = Json::object();
  result["projectId"] = record.project_id;
  result["markdown"] = record.markdown;
  result["revision"] = record.revision;
  result["markdownSha256"] = foundation::sha256_hex(record.markdown);
  if (section) result["section"] = *section;
  return result;
}

direct::NativeExecutionFailure failure(std::string_view code) {
  return direct::NativeExecutionFailure{std::string(code), std::string(kFailureMessage), false};
}

direct::DirectStatus register_project_scratchpad_capabilities(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store) {
  for (const ScratchpadCapability& capability : kCapabilities) {
    auto registered = registry.register_capability(
        descriptor(capability), std::make_shared<ProjectScratchpadExecutor>(store, capability),
        std::make_shared<ProjectScratchpadVerifier>(store, capability));
    if (!registered) return registered;
  }
  return {};
}

}  // namespace vask::execution::projects::tools
