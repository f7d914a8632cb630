#include "turns/runtime/chat_turn_request.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "recipes/trusted_recipes.hpp"

namespace vask::turns::runtime {
namespace {

using explicit_tags::ExplicitTagBindingV1;
using explicit_tags::ExplicitTagId;

constexpr std::string_view kStage = "preflight";

std::unexpected<ChatTurnError> refuse(const SubmitChatTurnRequest& request, std::string_view code,
                                      std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, kStage, request.turn_id, message));
}

bool is_blank(std::string_view text) { return foundation::trim_white_space(text).empty(); }

bool is_identifier(std::string_view text) {
  return text.size() <= kMaxIdentifierBytes && !is_blank(text) &&
         !foundation::has_control_character(text);
}

bool is_attachment_id(std::string_view id) {
  return id.size() > 10 && id.starts_with("attachment_") && id.size() <= kMaxIdentifierBytes &&
         !foundation::has_control_character(id);
}

bool is_mod_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxIdentifierBytes) return false;
  return std::ranges::all_of(tag, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == ':';
  });
}

bool is_source_tag(ExplicitTagId tag) {
  return tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
}

bool is_canonical_binding(const ExplicitTagBindingV1& binding) {
  if (binding.schema_version != 1) return false;
  if (!foundation::is_hex_digest_either_case(binding.registry_digest)) return false;
  if (binding.mod_tag) return binding.tags.empty() && is_mod_tag(*binding.mod_tag);
  const auto& tags = binding.tags;
  if (tags.empty() || tags.size() > 2) return false;
  if (std::set<ExplicitTagId>(tags.begin(), tags.end()).size() != tags.size()) return false;
  const auto sources = std::ranges::count_if(tags, is_source_tag);
  return sources <= 1 && std::ssize(tags) - sources <= 1;
}

std::expected<void, ChatTurnError> validate_surface(const SubmitChatTurnRequest& request) {
  if (request.quick_action) {
    const auto bound = recipes::trusted_capability_for_recipe(request.quick_action->recipe_id);
    if (!bound || *bound != request.quick_action->capability_id) {
      return refuse(request, "turn_quick_action_binding_invalid",
                    "the Quick Action does not match its native recipe registry capability");
    }
    if (request.quick_launcher) {
      return refuse(request, "turn_surface_binding_invalid",
                    "a turn cannot bind both a Quick Action and the Quick Launcher");
    }
    if (request.explicit_tag_binding) {
      return refuse(request, "turn_explicit_tag_surface_invalid",
                    "explicit tags are accepted only from the chat composer");
    }
    return {};
  }
  if (request.explicit_tag_binding) {
    if (request.quick_launcher) {
      return refuse(request, "turn_explicit_tag_surface_invalid",
                    "explicit tags are accepted only from the chat composer");
    }
    if (!is_canonical_binding(*request.explicit_tag_binding)) {
      return refuse(request, "turn_explicit_tag_binding_invalid",
                    "the explicit tag binding is not canonical or is not native-registry-bound");
    }
    return {};
  }
  if (request.quick_launcher &&
      (request.selected_folder_path || !request.attachment_ids.empty())) {
    return refuse(request, "turn_quick_launcher_binding_invalid",
                  "the Quick Launcher accepts text and native clipboard context only");
  }
  return {};
}

// The texts joined with one zero byte between neighbours.
std::string join_with_nul(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) joined.push_back('\0');
    joined.append(part);
    first = false;
  }
  return joined;
}

std::string sorted_binding_digest(ExplicitTagBindingV1 binding) {
  std::ranges::sort(binding.tags);
  std::string text;
  try {
    text = foundation::write_compact_json(foundation::write_json_value(binding));
  } catch (...) {
    text.clear();  // an unwritable binding is digested as no bytes
  }
  return foundation::sha256_hex(text);
}

}  // namespace

std::expected<void, ChatTurnError> validate_request(const SubmitChatTurnRequest& request) {
  const std::pair<std::string_view, const std::string*> identifiers[] = {
      {"operationId", &request.operation_id},
      {"turnId", &request.turn_id},
      {"sessionId", &request.session_id}};
  for (const auto& [key, value] : identifiers) {
    if (!is_identifier(*value)) {
      return refuse(request, "turn_request_invalid", std::string(key) + " is invalid");
    }
  }
  if (is_blank(request.prompt) || request.prompt.size() > kMaxPromptBytes ||
      request.prompt.find('\0') != std::string::npos) {
    return refuse(request, "turn_prompt_invalid",
                  "the prompt is empty or exceeds the routing limit");
  }
  if (request.attachment_ids.size() > kMaxTurnAttachments) {
    return refuse(request, "turn_attachment_count_invalid",
                  "the turn contains too many attachment identifiers");
  }
  std::set<std::string_view> seen;
  for (const std::string& id : request.attachment_ids) {
    if (!is_attachment_id(id) || !seen.insert(id).second) {
      return refuse(request, "turn_attachment_identity_invalid",
                    "the turn attachment identity is invalid or duplicated");
    }
  }
  if (const auto& folder = request.selected_folder_path) {
    if (folder->size() > kMaxFolderPathBytes || is_blank(*folder) ||
        foundation::has_control_character(*folder) || !folder->starts_with('/')) {
      return refuse(request, "turn_folder_selection_invalid",
                    "the native folder selection is invalid");
    }
  }
  return validate_surface(request);
}

std::string turn_request_digest(const SubmitChatTurnRequest& request) {
  std::string attachments;
  for (std::size_t i = 0; i < request.attachment_ids.size(); ++i) {
    if (i > 0) attachments.push_back('\0');
    attachments.append(request.attachment_ids[i]);
  }
  const std::string_view folder =
      request.selected_folder_path ? std::string_view(*request.selected_folder_path) : "";
  std::string base;
  if (request.quick_launcher) {
    const auto& count = request.quick_launcher->clipboard_change_count;
    const std::string change_count = count ? std::to_string(*count) : "";
    base = join_with_nul({"vask.completed_turn.request.v5", request.turn_id, request.session_id,
                          request.prompt, attachments, folder, change_count});
  } else if (request.quick_action) {
    base = join_with_nul({"vask.completed_turn.request.v4", request.turn_id, request.session_id,
                          request.prompt, attachments, folder, request.quick_action->recipe_id,
                          request.quick_action->capability_id});
  } else {
    base = join_with_nul({"vask.completed_turn.request.v3", request.turn_id, request.session_id,
                          request.prompt, attachments, folder});
  }
  const std::string digest = foundation::sha256_hex(base);
  if (!request.explicit_tag_binding) return digest;
  const std::string binding = sorted_binding_digest(*request.explicit_tag_binding);
  return foundation::sha256_hex(
      join_with_nul({"vask.completed_turn.request.v6", digest, binding}));
}

bool is_canonical_sha256(std::string_view text) { return foundation::is_lower_hex_digest(text); }

}  // namespace vask::turns::runtime
