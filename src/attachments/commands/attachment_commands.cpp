#include "attachments/commands/attachment_commands.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attachments/attachment_error_codes.hpp"
#include "attachments/attachment_product_error.hpp"
#include "attachments/attachment_requests.hpp"
#include "attachments/commands/data_error.hpp"
#include "attachments/commands/stage_and_persist.hpp"
#include "data/store/attachments/attachment_store.hpp"
#include "data/store/conversation/conversation_attachments.hpp"
#include "desktop/command.hpp"
#include "desktop/native_dialogs.hpp"
#include "foundation/record.hpp"

namespace vask::attachments::commands {
namespace {

namespace fs = std::filesystem;
using contracts::AttachmentProductError;
using contracts::ChatAttachmentRecord;
using data::store::DataStore;

using Records = std::vector<ChatAttachmentRecord>;
using Outcome = std::expected<Records, AttachmentProductError>;

std::unexpected<AttachmentProductError> refuse(std::string_view code, bool retryable,
                                               std::string_view diagnostic) {
  return std::unexpected(AttachmentProductError::make(code, retryable, std::string(diagnostic)));
}

std::unexpected<AttachmentProductError> count_limit(std::string_view diagnostic) {
  return refuse(contracts::kAttachmentCountLimitExceeded, false, diagnostic);
}

template <class T>
desktop::Answer answer(const std::expected<T, AttachmentProductError>& outcome) {
  if (!outcome) return std::unexpected(foundation::write_json_value(outcome.error()));
  return foundation::write_json_value(*outcome);
}

template <class Request>
auto request_argument() {
  return desktop::argument("request", [](const foundation::Json& json) {
    return foundation::read_json_value<Request>(json);
  });
}

// The records already stored for the operation: a repeated request is answered with them.
std::expected<std::optional<Records>, AttachmentProductError> stored_for_operation(
    const DataStore& store, std::string_view operation_id, std::string_view session_id) {
  auto stored =
      data::store::list_chat_attachments_for_picker_operation(store, operation_id, session_id);
  if (!stored) return std::unexpected(data_error(stored.error()));
  if (stored->empty()) return std::nullopt;
  Records records;
  for (auto& attachment : *stored) records.push_back(std::move(attachment.record));
  return records;
}

struct UnboundUse {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
};

std::expected<UnboundUse, AttachmentProductError> unbound_use(const DataStore& store,
                                                              std::string_view session_id) {
  auto unbound = data::store::list_unbound_chat_attachments(store, session_id);
  if (!unbound) return std::unexpected(data_error(unbound.error()));
  UnboundUse use{unbound->size(), 0};
  for (const auto& attachment : *unbound) use.bytes += attachment.record.byte_length;
  return use;
}

// Stages and stores `paths` on the blocking pool; `stopped` answers a worker that never did.
Outcome stage_on_pool(const desktop::AppHandle& app, const DataStore& store,
                      std::string_view session_id, std::string_view operation_id,
                      std::vector<fs::path> paths, std::uint64_t unbound_bytes,
                      std::string_view aggregate_diagnostic, std::string_view stopped) {
  auto root = data::store::attachment_storage_root(store);
  if (!root) return std::unexpected(data_error(root.error()));
  // Wrapped, so that the pool hands the batch's own error back unchanged.
  struct Staged {
    Outcome outcome;
  };
  auto staged = app.run_blocking([&, clone = store, root = *root, paths = std::move(paths)] {
    return Staged{stage_and_persist_paths(clone, root, session_id, operation_id, paths,
                                          unbound_bytes, aggregate_diagnostic)};
  });
  if (!staged) return refuse(contracts::kAttachmentStagingFailed, true, stopped);
  return std::move(staged->outcome);
}

Outcome choose(const desktop::Invocation& call, const DataStore& store,
               desktop::NativeDialogs& dialogs,
               const contracts::ChooseChatAttachmentsRequest& request) {
  auto replay = stored_for_operation(store, request.operation_id, request.session_id);
  if (!replay) return std::unexpected(std::move(replay.error()));
  if (*replay) return std::move(**replay);
  auto use = unbound_use(store, request.session_id);
  if (!use) return std::unexpected(std::move(use.error()));
  if (use->count >= kMaxUnboundAttachments) {
    return count_limit("the chat already has the maximum number of staged attachments");
  }

  // A panel that cannot be shown and a worker that stopped without an answer fail alike.
  auto picked = call.app.run_blocking([&dialogs] { return dialogs.pick_files(); });
  if (!picked) {
    return refuse(contracts::kAttachmentPickerFailed, true,
                  "the native attachment picker could not be opened");
  }
  const std::optional<std::vector<desktop::DialogSelection>>& chosen = *picked;
  if (!chosen || chosen->empty()) return Records{};
  if (chosen->size() > kMaxUnboundAttachments - use->count) {
    return count_limit("the selected files exceed the attachment count limit");
  }
  std::vector<fs::path> paths;
  for (const desktop::DialogSelection& selection : *chosen) {
    const fs::path* path = selection.local_path();
    if (path == nullptr || !path->is_absolute()) {
      return refuse(contracts::kAttachmentPickerPathInvalid, false,
                    "the native picker returned an invalid file path");
    }
    paths.push_back(*path);
  }
  return stage_on_pool(call.app, store, request.session_id, request.operation_id,
                       std::move(paths), use->bytes,
                       "the selected files exceed the aggregate attachment size limit",
                       "the attachment staging worker stopped unexpectedly");
}

Outcome import(const desktop::Invocation& call, const DataStore& store,
               const contracts::ImportChatAttachmentsRequest& request) {
  auto replay = stored_for_operation(store, request.operation_id, request.session_id);
  if (!replay) return std::unexpected(std::move(replay.error()));
  if (*replay) return std::move(**replay);
  if (request.paths.empty() || request.paths.size() > kMaxUnboundAttachments) {
    return count_limit("the dropped file count is invalid");
  }
  std::vector<fs::path> paths;
  for (const std::string& text : request.paths) {
    fs::path path(text);
    if (!path.is_absolute()) {
      return refuse(contracts::kAttachmentDropPathInvalid, false,
                    "the native drop event returned a non-absolute path");
    }
    paths.push_back(std::move(path));
  }
  auto use = unbound_use(store, request.session_id);
  if (!use) return std::unexpected(std::move(use.error()));
  if (use->count + paths.size() > kMaxUnboundAttachments) {
    return count_limit("the dropped files exceed the attachment count limit");
  }
  return stage_on_pool(call.app, store, request.session_id, request.operation_id,
                       std::move(paths), use->bytes,
                       "the dropped files exceed the aggregate attachment size limit",
                       "the local document parser stopped unexpectedly");
}

}  // namespace

foundation::Status register_attachment_commands(desktop::CommandTable& commands) {
  using desktop::Execution;
  std::vector<desktop::CommandDefinition> definitions;
  definitions.push_back(
      desktop::command("choose_chat_attachments", Execution::asynchronous)
          .with(desktop::managed<DataStore>("store"))
          .with(desktop::managed<desktop::NativeDialogs>("dialogs"))
          .with(request_argument<contracts::ChooseChatAttachmentsRequest>())
          .runs([](const desktop::Invocation& call, DataStore& store,
                   desktop::NativeDialogs& dialogs,
                   contracts::ChooseChatAttachmentsRequest request) -> desktop::Answer {
            return answer(choose(call, store, dialogs, request));
          }));
  definitions.push_back(
      desktop::command("import_chat_attachments", Execution::asynchronous)
          .with(desktop::managed<DataStore>("store"))
          .with(request_argument<contracts::ImportChatAttachmentsRequest>())
          .runs([](const desktop::Invocation& call, DataStore& store,
                   contracts::ImportChatAttachmentsRequest request) -> desktop::Answer {
            return answer(import(call, store, request));
          }));
  definitions.push_back(
      desktop::command("remove_chat_attachment", Execution::asynchronous)
          .with(desktop::managed<DataStore>("store"))
          .with(request_argument<contracts::RemoveChatAttachmentRequest>())
          .runs([](const desktop::Invocation&, DataStore& store,
                   contracts::RemoveChatAttachmentRequest request) -> desktop::Answer {
            auto removed = data::store::remove_unbound_chat_attachment(
                store, request.session_id, request.attachment_id);
            if (!removed) {
              return std::unexpected(foundation::write_json_value(data_error(removed.error())));
            }
            return foundation::Json(nullptr);
          }));
  for (desktop::CommandDefinition& definition : definitions) {
    if (auto added = commands.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::attachments::commands
