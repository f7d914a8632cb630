#include "attachments/attachment_error_codes.hpp"
#include "attachments/commands/stage_and_persist.hpp"

#include <limits>
#include <system_error>
#include <utility>

#include "attachments/commands/data_error.hpp"
#include "attachments/commands/staging/attachment_staging.hpp"
#include "data/store/attachments/attachment_store.hpp"

namespace vask::attachments::commands {
namespace {

namespace fs = std::filesystem;
using contracts::AttachmentProductError;
using contracts::PersistedAttachment;
using staging::StagedAttachment;

void remove_copies(const std::vector<StagedAttachment>& staged) {
  for (const StagedAttachment& file : staged) {
    std::error_code ignored;
    fs::remove(file.private_copy, ignored);
  }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::expected<std::vector<contracts::ChatAttachmentRecord>, AttachmentProductError>
stage_and_persist_paths(const data::store::DataStore& store, const fs::path& private_root,
                        std::string_view session_id, std::string_view operation_id,
                        const std::vector<fs::path>& paths, std::uint64_t unbound_bytes,
                        std::string_view aggregate_limit_diagnostic) {
  std::vector<StagedAttachment> staged;
  for (std::uint64_t position = 0; position < paths.size(); ++position) {
    auto file = staging::stage_selected_file(private_root, session_id, operation_id, position,
                                             paths[position]);
    if (!file) {
      remove_copies(staged);
      return std::unexpected(std::move(file.error()));
    }
    staged.push_back(std::move(*file));
  }

  std::uint64_t total = unbound_bytes;
  for (const StagedAttachment& file : staged) {
    total = saturating_add(total, file.attachment.record.byte_length);
  }
  if (total > kMaxUnboundAttachmentBytes) {
    remove_copies(staged);
    return std::unexpected(AttachmentProductError::make(
        contracts::kAttachmentAggregateLimitExceeded, false, std::string(aggregate_limit_diagnostic)));
  }

  std::vector<PersistedAttachment> batch;
  batch.reserve(staged.size());
  for (const StagedAttachment& file : staged) batch.push_back(file.attachment);
  auto stored = data::store::insert_chat_attachments(store, operation_id, batch);
  if (!stored) {
    remove_copies(staged);
    return std::unexpected(data_error(stored.error()));
  }
  return std::move(*stored);
}

}  // namespace vask::attachments::commands
