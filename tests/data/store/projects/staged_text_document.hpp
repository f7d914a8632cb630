// A text document as the attachment staging hands it to a project import: its private copy
// written under `folder` as `name`, extracted as itself with text metadata.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "attachments/attachment_records.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::store_test {

inline attachments::contracts::PersistedAttachment staged_text_document(
    const std::filesystem::path& folder, const std::string& name, const std::string& text) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << text;
  attachments::contracts::PersistedAttachment staged;
  staged.record.display_name = name;
  staged.record.media_type = "text/plain";
  staged.record.byte_length = text.size();
  staged.record.content_digest = foundation::sha256_hex(text);
  staged.document_metadata.emplace();
  staged.document_metadata->summary.format = execution::documents::DocumentFormat::text;
  staged.extracted_text = text;
  staged.private_path = path.string();
  return staged;
}

}  // namespace vask::data::store::store_test
