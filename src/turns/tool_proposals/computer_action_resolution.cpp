#include "turns/tool_proposals/computer_action_resolution.hpp"

#include <system_error>
#include <utility>

#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/computer_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using enum ComputerActionKind;

struct KindName {
  std::string_view capability_id;
  ComputerActionKind kind;
};

constexpr KindName kKinds[] = {
    {"computer.focus", focus},   {"computer.press", press},   {"computer.select", select},
    {"computer.key", key},       {"computer.type", type},     {"computer.menu", menu},
    {"computer.scroll", scroll}, {"computer.submit", submit}, {"computer.upload", upload},
    {"computer.drag_drop", drag_drop},
};

// The member `name` when it is a non-negative integer no larger than `max`.
std::optional<std::uint64_t> bounded_count(const Json& arguments, std::string_view name,
                                           std::uint64_t max) {
  const auto found = arguments.find(name);
  if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return std::nullopt;
  const auto value = found->get<std::uint64_t>();
  if (value > max) return std::nullopt;
  return value;
}

// A parsed name read from a required string member.
template <class Parse>
auto parsed_member(const Json& arguments, std::string_view name, Parse&& parse)
    -> decltype(parse(std::string_view{})) {
  auto text = required_string(arguments, name);
  if (!text) return std::unexpected(text.error());
  return parse(*text);
}

class ComputerActionsFamily final : public CapabilityFamilyResolver {
 public:
  ComputerActionsFamily(std::shared_ptr<ComputerUsePort> computer,
                        std::shared_ptr<ChatAttachmentsPort> attachments)
      : computer_(std::move(computer)), attachments_(std::move(attachments)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    if (!context.session_id || context.session_id->empty()) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    const Json& arguments = proposal.arguments;
    auto observation = required_string(arguments, "observationId");
    if (!observation) return std::unexpected(observation.error());
    const auto generation = bounded_count(arguments, "pageGeneration", UINT64_MAX);
    if (!generation) return std::unexpected(ToolProposalError::invalid_arguments());

    ComputerActionProposal action_proposal{*context.session_id, std::move(*observation),
                                           *generation, {}};
    if (auto action = read_action(proposal.capability_id, arguments, *context.session_id);
        action) {
      action_proposal.action = std::move(*action);
    } else {
      return std::unexpected(action.error());
    }
    auto resolved =
        computer_->resolve_computer_capability(action_proposal, owner_call_context(context));
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    return std::move(*resolved);
  }

 private:
  ToolProposalResult<ComputerAction> read_action(std::string_view capability_id,
                                                 const Json& arguments,
                                                 std::string_view session_id) {
    ComputerAction action;
    for (const KindName& entry : kKinds) {
      if (entry.capability_id == capability_id) action.kind = entry.kind;
    }
    if (action.kind == drag_drop) {
      auto source = required_string(arguments, "sourceReference");
      if (!source) return std::unexpected(source.error());
      auto destination = required_string(arguments, "destinationReference");
      if (!destination) return std::unexpected(destination.error());
      action.source_reference = std::move(*source);
      action.destination_reference = std::move(*destination);
      return action;
    }
    if (action.kind == upload) {
      auto attachment_id = required_string(arguments, "attachmentId");
      if (!attachment_id) return std::unexpected(attachment_id.error());
      auto file = selected_file(capability_id, session_id, std::move(*attachment_id));
      if (!file) return std::unexpected(file.error());
      action.selected_file = std::move(*file);
    }
    auto reference = required_string(arguments, "reference");
    if (!reference) return std::unexpected(reference.error());
    action.reference = std::move(*reference);
    return read_kind_members(std::move(action), arguments);
  }

  static ToolProposalResult<ComputerAction> read_kind_members(ComputerAction action,
                                                              const Json& arguments) {
    switch (action.kind) {
      case select: {
        auto value = required_string(arguments, "value");
        if (!value) return std::unexpected(value.error());
        action.value = std::move(*value);
        break;
      }
      case key: {
        auto parsed = parsed_member(arguments, "key", parse_computer_key);
        if (!parsed) return std::unexpected(parsed.error());
        action.key = *parsed;
        break;
      }
      case type: {
        const auto text = arguments.find("text");
        if (text == arguments.end() || !text->is_string()) {
          return std::unexpected(ToolProposalError::invalid_arguments());
        }
        action.text = text->get<std::string>();
        break;
      }
      case menu: {
        auto parsed = parsed_member(arguments, "command", parse_computer_menu_command);
        if (!parsed) return std::unexpected(parsed.error());
        action.command = *parsed;
        break;
      }
      case scroll: {
        auto parsed = parsed_member(arguments, "direction", parse_scroll_direction);
        if (!parsed) return std::unexpected(parsed.error());
        action.direction = *parsed;
        const auto pages = bounded_count(arguments, "pages", 255);
        if (!pages) return std::unexpected(ToolProposalError::invalid_arguments());
        action.pages = static_cast<std::uint8_t>(*pages);
        break;
      }
      default: break;
    }
    return action;
  }

  // The chat's stored attachment `attachment_id`. Errors: ResolverUnavailable without the store;
  // ResolutionFailed when it cannot be read, has no stored file or no canonical path.
  ToolProposalResult<ComputerSelectedFileBinding> selected_file(std::string_view capability_id,
                                                                std::string_view session_id,
                                                                std::string attachment_id) {
    if (!attachments_) {
      return std::unexpected(ToolProposalError::resolver_unavailable(std::string(capability_id)));
    }
    auto listed = attachments_->list_chat_attachments_by_ids(session_id, {attachment_id});
    if (!listed || listed->empty() || listed->front().private_path.empty()) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    const attachments::contracts::PersistedAttachment& stored = listed->front();
    std::error_code error;
    const auto canonical = std::filesystem::canonical(stored.private_path, error);
    if (error || !std::filesystem::is_regular_file(canonical, error) || error) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    return ComputerSelectedFileBinding{std::move(attachment_id),
                                       foundation::to_utf8_lossy(canonical.native()),
                                       stored.record.content_digest, stored.record.byte_length};
  }

  std::shared_ptr<ComputerUsePort> computer_;
  std::shared_ptr<ChatAttachmentsPort> attachments_;
};

}  // namespace

std::shared_ptr<CapabilityFamilyResolver> computer_actions_family(
    std::shared_ptr<ComputerUsePort> computer, std::shared_ptr<ChatAttachmentsPort> attachments) {
  return std::make_shared<ComputerActionsFamily>(std::move(computer), std::move(attachments));
}

}  // namespace vask::turns::tool_proposals
