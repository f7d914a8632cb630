#include "inference/llama_backend.hpp"

#include <ggml-backend.h>
#include <llama.h>

#include <cstdlib>
#include <mutex>

namespace vask::inference {
namespace {

void discard_log(ggml_log_level, const char*, void*) {}

}  // namespace

bool llama_logging_enabled(std::optional<std::string_view> verbose_value) {
  return verbose_value == std::string_view("1");
}

bool ensure_llama_backend() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    llama_backend_init();
    available = ggml_backend_dev_count() > 0;
    const char* verbose = std::getenv("VASK_LLAMA_VERBOSE");
    if (available && !llama_logging_enabled(verbose ? std::optional<std::string_view>(verbose)
                                                    : std::nullopt)) {
      llama_log_set(discard_log, nullptr);
    }
  });
  return available;
}

bool llama_gpu_offload_supported() { return llama_supports_gpu_offload(); }

}  // namespace vask::inference
