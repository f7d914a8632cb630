// The interface's request to run one chat turn, with the quick-action and quick-launcher
// bindings it may carry. Reading fixes shape and types only; the turn runtime validates lengths,
// identifiers and bindings before a turn runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/thinking_level.hpp"
#include "explicit_tags/explicit_tags.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::turns {

// The quick action a turn was started from.
struct QuickActionTurnBinding {
  std::string recipe_id;
  std::string capability_id;

  friend bool operator==(const QuickActionTurnBinding&, const QuickActionTurnBinding&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = QuickActionTurnBinding;
    return closed_record("QuickActionTurnBinding",
                         required(&T::recipe_id, "recipeId"),
                         required(&T::capability_id, "capabilityId"));
  }
};

// The quick-launcher context of a turn; an empty object is a binding without a change count.
struct QuickLauncherTurnBinding {
  std::optional<std::int64_t> clipboard_change_count;

  friend bool operator==(const QuickLauncherTurnBinding&,
                         const QuickLauncherTurnBinding&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = QuickLauncherTurnBinding;
    return closed_record(
        "QuickLauncherTurnBinding",
        optional(&T::clipboard_change_count, "clipboardChangeCount").position_may_be_missing());
  }
};

struct SubmitChatTurnRequest {
  std::string operation_id;
  std::string turn_id;
  std::string session_id;
  std::string prompt;
  std::vector<std::string> attachment_ids;
  std::optional<std::string> selected_folder_path;
  std::optional<QuickActionTurnBinding> quick_action;
  std::optional<QuickLauncherTurnBinding> quick_launcher;
  // A request that names none runs at high.
  data::ThinkingLevel thinking_level = data::ThinkingLevel::high;
  std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding;

  friend bool operator==(const SubmitChatTurnRequest&, const SubmitChatTurnRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SubmitChatTurnRequest;
    return closed_record(
        "SubmitChatTurnRequest",
        required(&T::operation_id, "operationId"),
        required(&T::turn_id, "turnId"),
        required(&T::session_id, "sessionId"),
        required(&T::prompt, "prompt"),
        defaulted(&T::attachment_ids, "attachmentIds"),
        optional(&T::selected_folder_path, "selectedFolderPath").position_may_be_missing(),
        optional(&T::quick_action, "quickAction").position_may_be_missing(),
        optional(&T::quick_launcher, "quickLauncher").position_may_be_missing(),
        defaulted(&T::thinking_level, "thinkingLevel"),
        optional(&T::explicit_tag_binding, "explicitTagBinding").position_may_be_missing());
  }
};

// Reads a request from its object form (undeclared keys refused) or its array form of 4 to 10
// elements. A null thinkingLevel is refused.
foundation::Result<SubmitChatTurnRequest> read_submit_chat_turn_request(
    const foundation::Json& json);

}  // namespace vask::turns
