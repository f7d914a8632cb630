// GGUF files holding metadata and at most one tensor, written through ggml's gguf API: what model
// inspection reads from a file the user picks, without the cost of a real model.
#pragma once

#include <ggml.h>
#include <gguf.h>

#include <cstdint>
#include <cstring>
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

// Writes `path` with `general.architecture` and one F32 tensor "test.weights" of `values` zeros,
// whose data ends the file. Returns false when it fails.
inline bool write_gguf_tensor_file(const std::filesystem::path& path,
                                   const std::string& architecture, std::int64_t values) {
  ggml_init_params params{};
  params.mem_size = ggml_tensor_overhead() + static_cast<std::size_t>(values) * sizeof(float) + 64;
  ggml_context* tensors = ggml_init(params);
  if (tensors == nullptr) return false;
  ggml_tensor* weights = ggml_new_tensor_1d(tensors, GGML_TYPE_F32, values);
  ggml_set_name(weights, "test.weights");
  std::memset(weights->data, 0, ggml_nbytes(weights));
  gguf_context* context = gguf_init_empty();
  const bool written = context != nullptr && [&] {
    gguf_set_val_str(context, "general.architecture", architecture.c_str());
    gguf_add_tensor(context, weights);
    return gguf_write_to_file(context, path.c_str(), false);
  }();
  if (context != nullptr) gguf_free(context);
  ggml_free(tensors);
  return written;
}

}  // namespace vask::test_support
