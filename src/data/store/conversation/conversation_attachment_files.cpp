#include "data/store/conversation/conversation_attachment_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::data::store {

namespace {

struct QueuedFile {
  std::string attachment_id;
  std::string private_path;
};

NativeDataError cleanup_failed(int error_number) {
  return NativeDataError::make(kChatAttachmentCleanupFailed, std::strerror(error_number));
}

}  // namespace

std::optional<std::string> managed_attachment_file(const std::filesystem::path& folder,
                                                   std::string_view attachment_id,
                                                   std::string_view private_path) {
  if (!validate_entity_id(attachment_id, "attachment_", "chat_attachment", "attachmentId") ||
      attachment_id.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string file_name = std::string(attachment_id) + ".blob";
  if (std::filesystem::path(private_path) != folder / file_name) return std::nullopt;
  return file_name;
}

std::filesystem::path chat_attachments_folder(const DataStore& store) {
  return store.database_path().parent_path() / "attachments";
}

std::expected<void, NativeDataError> unlink_managed_attachment(const std::filesystem::path& folder,
                                                               std::string_view file_name) {
  foundation::UniqueFd directory(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid()) {
    if (errno == ENOENT) return {};
    return std::unexpected(cleanup_failed(errno));
  }
  const std::string name(file_name);
  if (::unlinkat(directory.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(cleanup_failed(errno));
  }
  return {};
}

std::expected<void, NativeDataError> cleanup_committed_chat_attachments(
    const DataStore& store, const std::optional<std::string_view>& session_id) {
  const std::filesystem::path folder = chat_attachments_folder(store);
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> std::expected<void, NativeDataError> {
        auto queued = query_rows(
            connection,
            "SELECT attachment_id,private_path FROM pending_chat_attachment_deletions "
            "WHERE (?1 IS NULL OR session_id=?1)",
            [](const Statement& row) {
              return read_record<QueuedFile>(row, &QueuedFile::attachment_id,
                                             &QueuedFile::private_path);
            },
            session_id);
        if (!queued) return std::unexpected(queued.error().storage());
        for (const QueuedFile& row : *queued) {
          if (auto file = managed_attachment_file(folder, row.attachment_id, row.private_path)) {
            auto removed = unlink_managed_attachment(folder, *file);
            if (!removed) return removed;
          }
          SqlResult<Statement> drop = connection.prepare(
              "DELETE FROM pending_chat_attachment_deletions WHERE attachment_id=?1");
          SqlStatus done =
              drop ? drop->bind_all(row.attachment_id) : SqlStatus(std::unexpected(drop.error()));
          if (done) done = drop->execute();
          if (!done) return std::unexpected(done.error().storage());
        }
        return {};
      },
      [](const AccessFailure& failure) -> std::expected<void, NativeDataError> {
        return std::unexpected(failure.error);
      });
}

}  // namespace vask::data::store
