// The generated GGUF fixtures load in llama.cpp and behave as their options say.
#include "support/gguf_fixtures.hpp"

#include <gtest/gtest.h>
#include <llama.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vask::test_support {
namespace {

struct ModelDeleter {
  void operator()(llama_model* model) const { llama_model_free(model); }
};
struct ContextDeleter {
  void operator()(llama_context* context) const { llama_free(context); }
};

class LoadedFixture {
 public:
  explicit LoadedFixture(const std::filesystem::path& path) {
    llama_backend_init();
    llama_model_params model_params = llama_model_default_params();
    model_params.n_gpu_layers = 0;
    model_.reset(llama_model_load_from_file(path.c_str(), model_params));
    if (!model_) return;
    llama_context_params context_params = llama_context_default_params();
    context_params.n_ctx = 512;
    context_params.n_batch = 512;
    context_params.n_threads = 2;
    context_params.n_threads_batch = 2;
    context_.reset(llama_init_from_model(model_.get(), context_params));
  }

  bool loaded() const { return model_ && context_; }
  const llama_vocab* vocab() const { return llama_model_get_vocab(model_.get()); }
  llama_context* context() { return context_.get(); }

  // Greedy tokens after `prompt`, stopping at end-of-generation or after `limit` tokens.
  std::vector<llama_token> greedy(std::vector<llama_token> prompt, int limit) {
    std::vector<llama_token> out;
    llama_sampler* greedy = llama_sampler_init_greedy();
    llama_batch batch = llama_batch_get_one(prompt.data(), static_cast<int32_t>(prompt.size()));
    llama_token next = 0;
    for (int i = 0; i < limit; ++i) {
      if (llama_decode(context_.get(), batch) != 0) break;
      next = llama_sampler_sample(greedy, context_.get(), -1);
      if (llama_vocab_is_eog(vocab(), next)) break;
      out.push_back(next);
      batch = llama_batch_get_one(&next, 1);
    }
    llama_sampler_free(greedy);
    return out;
  }

 private:
  std::unique_ptr<llama_model, ModelDeleter> model_;
  std::unique_ptr<llama_context, ContextDeleter> context_;
};

TEST(GgufFixtures, ScriptedModelsEmitTheirScriptExactlyThenStop) {
  struct Case {
    FixtureVocabulary vocabulary;
    std::string script_text;
    std::string prompt_text;
  };
  const std::vector<Case> cases = {
      {FixtureVocabulary::gemma4, "Hello there, world",
       "<|turn>user\nhi<turn|>\n<|turn>model\n<|channel>text\n<channel|>"},
      {FixtureVocabulary::gemma4, "<|channel>final<channel|>The answer", "<|turn>user\nq"},
      {FixtureVocabulary::qwen2, "{\"ok\": true}", "<|im_start|>user\nhi<|im_end|>"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script_text);
    ScriptedModelOptions options;
    options.vocabulary = c.vocabulary;
    options.script = fixture_tokens(c.vocabulary, c.script_text);
    const auto path = write_scripted_model(folder.path(), "scripted.gguf", options);
    LoadedFixture model(path);
    ASSERT_TRUE(model.loaded());
    EXPECT_EQ(model.greedy(fixture_tokens(c.vocabulary, c.prompt_text), 64), options.script);
  }
}

TEST(GgufFixtures, LoopingScriptNeverEnds) {
  TempDir folder;
  ScriptedModelOptions options;
  options.script = fixture_tokens(FixtureVocabulary::gemma4, "again and");
  options.loop_forever = true;
  LoadedFixture model(write_scripted_model(folder.path(), "loop.gguf", options));
  ASSERT_TRUE(model.loaded());
  const auto out = model.greedy(fixture_tokens(FixtureVocabulary::gemma4, "go"), 9);
  ASSERT_EQ(out.size(), 9U);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], options.script[i % options.script.size()]);
  }
}

TEST(GgufFixtures, GemmaTurnAndChannelMarkersAreSingleTokens) {
  for (const char* marker : {"<|turn>", "<turn|>", "<|channel>", "<channel|>"}) {
    EXPECT_EQ(fixture_tokens(FixtureVocabulary::gemma4, marker).size(), 1U) << marker;
  }
}

TEST(GgufFixtures, ScriptedModelKeepsOrDropsTheChatTemplate) {
  TempDir folder;
  for (const bool keep : {true, false}) {
    ScriptedModelOptions options;
    options.script = fixture_tokens(FixtureVocabulary::gemma4, "x");
    options.keep_chat_template = keep;
    LoadedFixture model(write_scripted_model(folder.path(), "template.gguf", options));
    ASSERT_TRUE(model.loaded());
    EXPECT_EQ(llama_model_chat_template(llama_get_model(model.context()), nullptr) != nullptr,
              keep);
  }
}

TEST(GgufFixtures, RouterMarginIsExactAtEveryPosition) {
  const llama_token local = fixture_tokens(FixtureVocabulary::qwen2, "local").front();
  const llama_token cloud = fixture_tokens(FixtureVocabulary::qwen2, "cloud").front();
  TempDir folder;
  for (const float margin : {1.0F, 0.999F, -2.5F, 0.0F}) {
    SCOPED_TRACE(margin);
    LoadedFixture model(write_router_model(folder.path(), "router.gguf", {margin, 4096}));
    ASSERT_TRUE(model.loaded());
    std::vector<llama_token> prompt =
        fixture_tokens(FixtureVocabulary::qwen2, "<|im_start|>user\nHello<|im_end|>\n{\"r\":\"");
    llama_batch batch = llama_batch_get_one(prompt.data(), static_cast<int32_t>(prompt.size()));
    ASSERT_EQ(llama_decode(model.context(), batch), 0);
    const float* logits = llama_get_logits_ith(model.context(), -1);
    ASSERT_NE(logits, nullptr);
    EXPECT_EQ(logits[cloud] - logits[local], margin);
  }
}

TEST(GgufFixtures, RandomModelsLoadAndDecodeOnBothVocabularies) {
  TempDir folder;
  for (const auto vocabulary : {FixtureVocabulary::qwen2, FixtureVocabulary::gemma4}) {
    RandomModelOptions options;
    options.vocabulary = vocabulary;
    options.layer_count = 2;
    LoadedFixture model(write_random_model(folder.path(), "random.gguf", options));
    ASSERT_TRUE(model.loaded());
    EXPECT_FALSE(model.greedy(fixture_tokens(vocabulary, "Once upon a time"), 4).empty());
  }
}

}  // namespace
}  // namespace vask::test_support
