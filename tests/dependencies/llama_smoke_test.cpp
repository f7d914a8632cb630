// Proves vask_llama links and starts: the backend comes up with a CPU device, and the GGUF reader
// opens a vocabulary file from the llama.cpp source tree. Not a test of llama.cpp itself.
#include <ggml-backend.h>
#include <ggml.h>
#include <gguf.h>
#include <gtest/gtest.h>
#include <llama.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(LlamaSmoke, BackendDevicesAndGgufReader) {
  llama_backend_init();

  const char* info = llama_print_system_info();
  ASSERT_NE(info, nullptr);
  EXPECT_GT(std::strlen(info), 0U);

  ASSERT_GT(ggml_backend_dev_count(), 0U);
  bool has_cpu = false;
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    has_cpu = has_cpu || ggml_backend_dev_type(ggml_backend_dev_get(i)) ==
                             GGML_BACKEND_DEVICE_TYPE_CPU;
  }
  EXPECT_TRUE(has_cpu);

  gguf_init_params params{};
  params.no_alloc = true;
  params.ctx = nullptr;
  gguf_context* gguf = gguf_init_from_file(VASK_LLAMA_SOURCE_DIR "/models/ggml-vocab-qwen2.gguf",
                                           params);
  ASSERT_NE(gguf, nullptr);
  const int64_t tokens = gguf_find_key(gguf, "tokenizer.ggml.tokens");
  EXPECT_GE(tokens, 0);
  if (tokens >= 0) {
    EXPECT_EQ(gguf_get_kv_type(gguf, tokens), GGUF_TYPE_ARRAY);
    EXPECT_GT(gguf_get_arr_n(gguf, tokens), 0U);
  }
  gguf_free(gguf);

  llama_backend_free();
}

}  // namespace
