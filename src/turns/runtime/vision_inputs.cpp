#include "turns/runtime/vision_inputs.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/digest.hpp"

namespace vask::turns::runtime {
namespace {

namespace fs = std::filesystem;
using attachments::contracts::AttachmentKind;

constexpr std::string_view kStage = "attachment_vision";

std::unexpected<ChatTurnError> refuse(std::string_view code, std::string_view message,
                                      std::optional<std::string_view> turn_id) {
  return std::unexpected(ChatTurnError::make(code, kStage, turn_id, message));
}

std::unexpected<ChatTurnError> unavailable(const std::error_code& error,
                                           std::optional<std::string_view> turn_id) {
  return refuse("local_vision_attachment_unavailable", error.message(), turn_id);
}

}  // namespace

std::expected<std::vector<inference::contracts::LocalVisionInput>, ChatTurnError>
verified_local_vision_inputs(const data::store::DataStore& store,
                             std::span<const attachments::contracts::PersistedAttachment>
                                 attachments,
                             std::optional<std::string_view> turn_id) {
  std::vector<const attachments::contracts::PersistedAttachment*> images;
  for (const auto& attachment : attachments) {
    if (attachment.record.kind == AttachmentKind::image) images.push_back(&attachment);
  }
  std::vector<inference::contracts::LocalVisionInput> inputs;
  if (images.empty()) return inputs;

  const fs::path data_root = store.database_path().parent_path();
  if (data_root.empty()) {
    return refuse("attachment_store_unavailable", "data root is unavailable", turn_id);
  }
  std::error_code error;
  const fs::path root = fs::canonical(data_root / "attachments", error);
  if (error) return unavailable(error, turn_id);

  for (const auto* image : images) {
    const fs::path path = image->private_path;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) return unavailable(error, turn_id);
    if (!fs::is_regular_file(status)) {
      return refuse("local_vision_attachment_invalid", "the private image is not a regular file",
                    turn_id);
    }
    const fs::path canonical = fs::canonical(path, error);
    if (error) return unavailable(error, turn_id);
    if (canonical.parent_path() != root) {
      return refuse("local_vision_attachment_invalid",
                    "the private image is outside the native attachment store", turn_id);
    }
    std::ifstream in(canonical, std::ios::binary);
    if (!in) return unavailable(std::make_error_code(std::errc::io_error), turn_id);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return unavailable(std::make_error_code(std::errc::io_error), turn_id);
    const auto& record = image->record;
    if (bytes.size() != record.byte_length ||
        foundation::sha256_hex(bytes) != record.content_digest) {
      return refuse("local_vision_attachment_changed",
                    "the private image no longer matches its staged digest", turn_id);
    }
    inputs.push_back({record.attachment_id, record.media_type, record.content_digest,
                      std::move(bytes)});
  }
  return inputs;
}

}  // namespace vask::turns::runtime
