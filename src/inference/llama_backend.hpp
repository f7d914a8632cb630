// The one llama.cpp backend of the process, initialised at most once by whichever model user
// needs it first; a failed initialisation is remembered for the life of the process.
#pragma once

#include <optional>
#include <string_view>

namespace vask::inference {

// Whether library logging stays on for this value of VASK_LLAMA_VERBOSE: only exactly "1".
bool llama_logging_enabled(std::optional<std::string_view> verbose_value);

// Initialises the backend on first call (logging discarded unless VASK_LLAMA_VERBOSE is "1").
// Returns whether a backend with at least one device is available. Thread-safe.
bool ensure_llama_backend();

// Whether the backend can offload layers to a GPU. Requires: ensure_llama_backend() was true.
bool llama_gpu_offload_supported();

}  // namespace vask::inference
