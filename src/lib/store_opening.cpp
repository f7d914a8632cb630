#include "lib/internal/store_opening.hpp"

#include <mutex>
#include <optional>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/conversation/conversation_deletion.hpp"
#include "data/store/conversation/recoverable_deletion_expiry.hpp"
#include "platform/keychain.hpp"

namespace vask::lib {
namespace {

// The expiry passes are process-wide; install them once, before the first opening.
void install_expiry_passes() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    data::store::RecoverableDeletionCommitters committers;
    committers.retry_attachment_cleanup = [](const data::store::DataStore& store) {
      return data::store::cleanup_committed_chat_attachments(store, std::nullopt);
    };
    committers.commit_chat_session =
        [](const data::store::DataStore& store,
           const data::store::ExpiredDeletionCommit& expired) -> std::expected<void, data::NativeDataError> {
      auto committed = data::store::commit_chat_session_deletion(
          store, data::store::DeleteChatSessionRequest{expired.operation_id, expired.entity_id});
      if (!committed) return std::unexpected(std::move(committed.error()));
      return {};
    };
    data::store::install_recoverable_deletion_expiry(std::move(committers));
  });
}

}  // namespace

foundation::Result<data::store::DataStore> open_application_store(
    const platform::AppPaths& paths, std::shared_ptr<launch::ActivityLogger> logger) {
  install_expiry_passes();
  auto keychain = platform::open_keychain(paths);
  if (!keychain) return std::unexpected(keychain.error());
  auto store = data::store::DataStore::open_with_logger(paths.data_root, std::move(logger), *keychain);
  if (!store) return foundation::fail(store.error().code, store.error().diagnostic);
  return std::move(*store);
}

}  // namespace vask::lib
