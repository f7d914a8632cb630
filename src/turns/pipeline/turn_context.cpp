#include "turns/pipeline/turn_context.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "attachments/attachment_summary.hpp"
#include "data/store/agent_store/chat_agent_binding.hpp"
#include "data/store/conversation/conversation_attachments.hpp"
#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/memory_store/memory_store.hpp"
#include "data/store/profile/profile_store.hpp"
#include "data/store/projects/project_queries.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "turns/data_error.hpp"
#include "turns/pipeline/answer_commit.hpp"
#include "turns/runtime/chat_turn_request.hpp"
#include "turns/runtime/turn_identifiers.hpp"
#include "turns/runtime/turn_persistence.hpp"
#include "turns/selection/ambient_memory_context.hpp"
#include "turns/selection/explicit_tag_metadata.hpp"

namespace vask::turns::pipeline {
namespace {

namespace fs = std::filesystem;
using data::MessageRole;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

std::unexpected<ChatTurnError> store_failure(const data::NativeDataError& error,
                                             std::string_view stage, std::string_view turn_id) {
  return std::unexpected(data_error(error, stage, turn_id));
}

// The canonical path of the selected folder; a link to a folder is not a folder.
std::expected<std::string, ChatTurnError> canonical_folder(const std::string& path,
                                                           std::string_view turn_id) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail("turn_folder_selection_unavailable", "preflight", turn_id, error.message());
  }
  if (status.type() != fs::file_type::directory) {
    return fail("turn_folder_selection_invalid", "preflight", turn_id,
                "the native folder selection is not a directory");
  }
  const fs::path canonical = fs::canonical(path, error);
  if (error) {
    return fail("turn_folder_selection_unavailable", "preflight", turn_id, error.message());
  }
  return canonical.string();
}

// The committed result of this request when its turn id was committed before.
std::expected<std::optional<ChatTurnResult>, ChatTurnError> committed_result(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request) {
  auto record = data::store::load_completed_turn(store, request.turn_id);
  if (!record) return store_failure(record.error(), "load", request.turn_id);
  if (!*record) return std::nullopt;
  if ((*record)->session_id != request.session_id ||
      (*record)->request_digest != runtime::turn_request_digest(request)) {
    return fail("turn_id_conflict", "persistence", request.turn_id,
                "the turn identifier is already bound to a different request");
  }
  auto result = foundation::read_json_value<ChatTurnResult>((*record)->result);
  if (!result) {
    return fail("turn_evidence_invalid", "persistence", request.turn_id, result.error().message);
  }
  if (result->turn_id != request.turn_id || result->user_message.session_id != request.session_id ||
      result->user_message.content != request.prompt) {
    return fail("turn_evidence_invalid", "persistence", request.turn_id,
                "the persisted turn result does not match its bound request");
  }
  result->replayed = true;
  return std::move(*result);
}

std::expected<ChatTurnResult, ChatTurnError> replay(const data::store::DataStore& store,
                                                    const SubmitChatTurnRequest& request,
                                                    ChatTurnResult result) {
  auto bound = data::store::bind_chat_attachments_to_turn(store, request.session_id,
                                                          request.turn_id, request.attachment_ids);
  if (!bound) return store_failure(bound.error(), "attachment_persistence", request.turn_id);
  result.replayed = true;
  return result;
}

// The stored user message of this turn, or the one appended now.
std::expected<data::ChatMessageRecord, ChatTurnError> user_message(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const TurnContext& context) {
  const auto stored = std::ranges::find_if(context.history, [&](const auto& message) {
    return message.role == MessageRole::user && message.turn_id == request.turn_id;
  });
  if (stored != context.history.end()) {
    if (stored->content != request.prompt ||
        selection::explicit_tag_binding_from_metadata(stored->metadata) !=
            request.explicit_tag_binding) {
      return fail("turn_id_conflict", "persistence", request.turn_id,
                  "the turn identifier is already bound to different user content");
    }
    return *stored;
  }
  data::AppendChatMessageRequest append;
  append.operation_id = runtime::child_operation_id(request.operation_id, "user");
  append.message_id = runtime::message_id(request.turn_id, "user");
  append.session_id = request.session_id;
  append.turn_id = request.turn_id;
  append.role = MessageRole::user;
  append.content = request.prompt;
  if (!context.attachments.empty()) {
    append.metadata["attachments"] =
        attachments::contracts::attachment_summaries(context.attachments);
  }
  if (request.explicit_tag_binding) {
    append.metadata["explicitTagBinding"] =
        foundation::write_json_value(*request.explicit_tag_binding);
  }
  auto appended = data::store::append_chat_message(store, std::move(append));
  if (!appended) return store_failure(appended.error(), "persistence", request.turn_id);
  return std::move(appended->value);
}

// Names an untitled chat after its first user message.
std::expected<void, ChatTurnError> apply_automatic_title(const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context) {
  if (context.session.custom_name) return {};
  const bool other_turn = std::ranges::any_of(context.history, [&](const auto& message) {
    return message.role == MessageRole::user && message.turn_id != request.turn_id;
  });
  if (other_turn) return {};
  const std::string title = runtime::automatic_chat_title(request.prompt);
  auto named = data::store::name_chat_session_automatically(
      store, runtime::child_operation_id(request.operation_id, "automatic-title"),
      request.session_id, title);
  if (!named) return store_failure(named.error(), "automatic_title", request.turn_id);
  if (!named->value.custom_name && named->value.title != title) {
    return fail("turn_automatic_title_postcondition_failed", "automatic_title", request.turn_id,
                "the first-message title was not durably applied");
  }
  return {};
}

// With an active agent, the newest saved memories available to the chat (global ones and those
// of its project) as the ambient memory segment; nothing without one.
std::expected<std::optional<routing::ContextSegment>, ChatTurnError> ambient_memory(
    const data::store::DataStore& store, const TurnContext& context, std::string_view turn_id) {
  if (!context.agent) return std::nullopt;
  auto read = data::store::read_internal_memories(store, data::MemoryScope::available,
                                                  context.session.project_id, "",
                                                  selection::kAmbientMemoryReadLimit);
  if (!read) return store_failure(read.error(), "memory_context", turn_id);
  auto segment = selection::ambient_memory_context(read->records);
  if (!segment) return store_failure(segment.error(), "memory_context", turn_id);
  return std::move(*segment);
}

// A chat that routes automatically takes the active agent's model binding for this turn.
void apply_agent_model_binding(TurnContext& context) {
  if (!context.agent || context.session.routing_mode != data::ChatSessionRoutingMode::automatic) {
    return;
  }
  context.session.routing_mode = context.agent->routing_mode;
  context.session.provider_id = context.agent->provider_id;
  context.session.model_id = context.agent->model_id;
}

}  // namespace

std::optional<std::uint32_t> requested_context_limit(const TurnContext& context) {
  if (context.session.context_limit_tokens) return context.session.context_limit_tokens;
  if (context.agent) return context.agent->model_policy.context_limit_tokens;
  return std::nullopt;
}

std::uint32_t answer_output_budget(const TurnContext& context, std::uint32_t default_tokens) {
  if (!context.agent || !context.agent->model_policy.max_output_tokens) return default_tokens;
  return std::min(default_tokens, *context.agent->model_policy.max_output_tokens);
}

std::expected<AssembledTurn, ChatTurnError> assemble_turn_context(
    const data::store::DataStore& store, const startup::RuntimeSetupState& setup,
    const SubmitChatTurnRequest& request, const ActiveTurnControl& control) {
  const std::string& turn_id = request.turn_id;
  if (control.cancellation().is_cancelled()) {
    return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
  }
  TurnContext context;
  context.started = std::chrono::steady_clock::now();
  context.tagged = request.explicit_tag_binding.has_value();

  if (request.selected_folder_path) {
    auto folder = canonical_folder(*request.selected_folder_path, turn_id);
    if (!folder) return std::unexpected(std::move(folder.error()));
    context.folder = std::move(*folder);
  }
  // Every named attachment must be usable by this turn: one bound to another turn is refused
  // before anything is stored.
  if (auto usable = data::store::check_turn_attachments(store, request.session_id, turn_id,
                                                        request.attachment_ids);
      !usable) {
    return store_failure(usable.error(), "attachment_preflight", turn_id);
  }
  auto attachments = data::store::list_chat_attachments_by_ids(store, request.session_id,
                                                               request.attachment_ids);
  if (!attachments) return store_failure(attachments.error(), "attachment_preflight", turn_id);
  context.attachments = std::move(*attachments);

  auto committed = committed_result(store, request);
  if (!committed) return std::unexpected(std::move(committed.error()));
  if (*committed) return replay(store, request, std::move(**committed));

  auto session = data::store::get_chat_session(store, request.session_id);
  if (!session) return store_failure(session.error(), "preflight", turn_id);
  if (session->archived_at_ms) {
    return fail("turn_session_archived", "preflight", turn_id, "the selected chat is archived");
  }
  context.session = std::move(*session);
  auto agent = data::store::active_agent_for_session(store, request.session_id);
  if (!agent) return store_failure(agent.error(), "preflight", turn_id);
  context.agent = std::move(*agent);
  if (context.agent) {
    context.mod_access = {context.agent->use_all_enabled_mods, context.agent->bound_mod_ids};
  }
  apply_agent_model_binding(context);
  std::optional<data::ProjectRecord> project;
  if (context.session.project_id) {
    auto found = data::store::get_project(store, *context.session.project_id);
    if (!found) return store_failure(found.error(), "preflight", turn_id);
    project = std::move(*found);
  }
  auto profile = data::store::get_profile_settings(store);
  if (!profile) return store_failure(profile.error(), "preflight", turn_id);
  context.profile = std::move(*profile);

  auto models = runtime::resolve_session_turn_context(store, context.session, project, setup,
                                                      context.profile, turn_id);
  if (!models) return std::unexpected(std::move(models.error()));
  context.models = std::move(*models);
  auto memory = ambient_memory(store, context, turn_id);
  if (!memory) return std::unexpected(std::move(memory.error()));
  context.ambient_memory = std::move(*memory);
  if (request.explicit_tag_binding &&
      std::ranges::find(request.explicit_tag_binding->tags,
                        explicit_tags::ExplicitTagId::contact) !=
          request.explicit_tag_binding->tags.end()) {
    context.models.cloud_model.reset();
    context.models.cloud_usable = false;
    context.models.cloud_excluded = true;
    context.models.cloud_pinned = false;
  }

  auto history = data::store::list_chat_messages(store, request.session_id);
  if (!history) return store_failure(history.error(), "load", turn_id);
  context.history = std::move(*history);

  auto replayed = runtime::replayed_turn(context.history, request);
  if (!replayed) return std::unexpected(std::move(replayed.error()));
  if (*replayed) {
    // An answer stored without its usage row or committed result (a write after the message
    // failed) is completed now, so that the turn's activity can complete.
    auto completed = complete_answered_turn(store, request, std::move(**replayed));
    if (!completed) return std::unexpected(std::move(completed.error()));
    return std::move(*completed);
  }

  auto user = user_message(store, request, context);
  if (!user) return std::unexpected(std::move(user.error()));
  context.user_message = std::move(*user);
  if (auto titled = apply_automatic_title(store, request, context); !titled) {
    return std::unexpected(std::move(titled.error()));
  }
  return context;
}

}  // namespace vask::turns::pipeline
