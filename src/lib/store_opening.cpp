#include "lib/internal/store_opening.hpp"

#include <expected>
#include <optional>
#include <utility>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/conversation/conversation_deletion.hpp"
#include "data/store/conversation/recoverable_deletion_expiry.hpp"
#include "data/store/artifacts/artifact_deletion.hpp"
#include "data/store/projects/project_deletion.hpp"
#include "data/store/profile/security_store.hpp"
#include "data/workflow_store/workflow_deletion.hpp"
#include "launch/activity_logger.hpp"
#include "network/airgap.hpp"
#include "platform/keychain.hpp"
#include "turns/evidence/conversation_evidence.hpp"

namespace vask::lib {
namespace {

// After the expired chats and projects are committed, folders under project-documents that no
// project names (a commit whose folder removal failed, an interrupted import) are removed. A
// failure is reported without a path and never stops the opening.
data::store::ExpiryPass with_orphan_folder_removal(data::store::ExpiryPass pass) {
  return [pass = std::move(pass)](const data::store::DataStore& store)
             -> std::expected<void, data::NativeDataError> {
    auto committed = pass(store);
    if (!committed) return committed;
    auto failures = data::store::remove_orphan_project_document_folders(store);
    if (!failures || *failures > 0) {
      foundation::Json fields = foundation::Json::object();
      fields["retryPending"] = true;
      launch::ActivityLogger::record_best_effort(
          store.activity_logger(), launch::ActivityLogLevel::warn, "data.store",
          "project_document.cleanup_pending", fields);
    }
    return {};
  };
}

// The store's collaborators: the judge of committed turns and the expiry passes of the stores
// that exist.
data::store::StoreOptions application_store_options() {
  data::store::RecoverableDeletionCommitters committers;
  committers.retry_attachment_cleanup = [](const data::store::DataStore& store) {
    return data::store::cleanup_committed_chat_attachments(store, std::nullopt);
  };
  committers.commit_chat_session = [](const data::store::DataStore& store,
                                      const data::store::ExpiredDeletionCommit& expired)
      -> std::expected<void, data::NativeDataError> {
    auto committed = data::store::commit_chat_session_deletion(
        store, data::store::DeleteChatSessionRequest{expired.operation_id, expired.entity_id});
    if (!committed) return std::unexpected(std::move(committed.error()));
    return {};
  };
  committers.commit_project = [](const data::store::DataStore& store,
                                 const data::store::ExpiredDeletionCommit& expired)
      -> std::expected<void, data::NativeDataError> {
    auto committed = data::store::commit_project_deletion(
        store, data::DeleteProjectRequest{expired.operation_id, expired.entity_id});
    if (!committed) return std::unexpected(std::move(committed.error()));
    return {};
  };
  data::store::StoreOptions options;
  options.verify_completed_turn = turns::evidence::completed_turn_verifier();
  options.expiry_passes.chats_and_projects = with_orphan_folder_removal(
      data::store::recoverable_deletion_expiry_pass(std::move(committers)));
  options.expiry_passes.workflows = [](const data::store::DataStore& store) {
    return data::store::workflow_store::reconcile_expired_workflow_deletions(
        data::store::workflow_store::WorkflowStore(store));
  };
  options.expiry_passes.artifacts = data::store::artifact_store::reconcile_expired_artifact_deletions;
  return options;
}

}  // namespace

foundation::Result<data::store::DataStore> open_application_store(
    const platform::AppPaths& paths, std::shared_ptr<launch::ActivityLogger> logger) {
  auto keychain = platform::open_keychain(paths);
  if (!keychain) return std::unexpected(keychain.error());
  auto store = data::store::DataStore::open_with_logger(paths.data_root, std::move(logger),
                                                        *keychain, application_store_options());
  if (!store) return foundation::fail(store.error().code, store.error().diagnostic);
  // Before anyone is handed the store, which can reach the network through what it holds, the
  // stored air-gap setting is followed; one that cannot be read counts as on. Nothing of this
  // process is on the network yet, so raising the flag does not wait.
  auto security = data::store::get_enterprise_security_status(*store);
  if (!security || security->air_gap_mode) network::airgap::activate();
  return std::move(*store);
}

}  // namespace vask::lib
