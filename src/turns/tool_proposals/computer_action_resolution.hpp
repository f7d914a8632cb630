// Computer actions: the model may only act on what a native observation showed it, so every
// action names its observation, that observation's page generation and the observation's opaque
// element references. An upload takes its file from the chat's stored attachments, never from a
// path in the arguments. The computer-use resolver checks the proposal against the live
// observation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "computer_use/computer_action_names.hpp"
#include "foundation/error.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

enum class ComputerActionKind { focus, press, select, key, type, menu, scroll, submit, upload,
                                drag_drop };

// The stored attachment an upload sends.
struct ComputerSelectedFileBinding {
  std::string attachment_id;
  std::string canonical_path;
  std::string content_digest;
  std::uint64_t byte_length = 0;
};

// One action; only the members of its kind are set.
struct ComputerAction {
  ComputerActionKind kind = ComputerActionKind::focus;
  std::string reference;
  std::string value;
  std::string text;
  std::optional<computer_use::ComputerKey> key;
  std::optional<computer_use::ComputerMenuCommand> command;
  std::optional<computer_use::ScrollDirection> direction;
  std::uint8_t pages = 0;
  std::string source_reference;
  std::string destination_reference;
  std::optional<ComputerSelectedFileBinding> selected_file;
};

struct ComputerActionProposal {
  std::string session_id;
  std::string observation_id;
  std::uint64_t page_generation = 0;
  ComputerAction action;
};

// The computer-use context; connected only where one runs.
class ComputerUsePort {
 public:
  virtual ~ComputerUsePort() = default;
  virtual foundation::Result<ResolvedToolProposal> resolve_computer_capability(
      const ComputerActionProposal& proposal, const OwnerCallContext& context) = 0;
};

// The store's chat attachments; absent where the store is not open.
class ChatAttachmentsPort {
 public:
  virtual ~ChatAttachmentsPort() = default;
  // The attachments of `session_id` with those ids; an error for one of another chat, an
  // unknown id or a store failure.
  virtual foundation::Result<std::vector<attachments::contracts::PersistedAttachment>>
  list_chat_attachments_by_ids(std::string_view session_id,
                               const std::vector<std::string>& attachment_ids) = 0;
};

// Errors, in order: InvalidArguments without a session, for a blank `observationId`, a
// `pageGeneration` that is not a non-negative integer, or a missing or malformed action member
// (names not recognised, `pages` outside 0..255, `text` not a string); for an upload,
// ResolverUnavailable without the attachments port and ResolutionFailed when the attachment
// cannot be read, is not a stored file or has no canonical path; ResolutionFailed for a refusal
// of the computer-use resolver.
std::shared_ptr<CapabilityFamilyResolver> computer_actions_family(
    std::shared_ptr<ComputerUsePort> computer, std::shared_ptr<ChatAttachmentsPort> attachments);

}  // namespace vask::turns::tool_proposals
