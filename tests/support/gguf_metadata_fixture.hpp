// A GGUF file holding only metadata (no tensors), written through ggml's gguf API: what model
// inspection reads from a file the user picks, without the cost of a real model.
#pragma once

#include <gguf.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vask::test_support {

// Writes `path` with `general.architecture` and `general.name` when given, and `padding` as one
// more string value (to change the file's bytes and digest). Returns false when it fails.
inline bool write_gguf_metadata_file(const std::filesystem::path& path,
                                     const std::optional<std::string>& architecture,
                                     const std::optional<std::string>& name,
                                     const std::string& padding = "") {
  gguf_context* context = gguf_init_empty();
  if (context == nullptr) return false;
  if (architecture) gguf_set_val_str(context, "general.architecture", architecture->c_str());
  if (name) gguf_set_val_str(context, "general.name", name->c_str());
  gguf_set_val_str(context, "test.padding", padding.c_str());
  const bool written = gguf_write_to_file(context, path.c_str(), false);
  gguf_free(context);
  return written;
}

}  // namespace vask::test_support
