#include "support/gguf_fixtures.hpp"

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

namespace vask::test_support {
namespace {

constexpr std::uint32_t kHeadLength = 32;

[[noreturn]] void fixture_failure(const char* what) {
  std::fprintf(stderr, "gguf fixture: %s\n", what);
  std::abort();
}

struct GgufDeleter {
  void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
  void operator()(ggml_context* context) const { ggml_free(context); }
};
using GgufPtr = std::unique_ptr<gguf_context, GgufDeleter>;
using GgmlPtr = std::unique_ptr<ggml_context, GgmlDeleter>;

// The shape of the little network every fixture carries.
struct Shape {
  std::uint32_t embedding = 32;
  std::uint32_t layers = 1;
  std::uint32_t context = 4096;
  float rms_epsilon = 1e-5F;
  std::int64_t vocabulary = 0;
  std::uint32_t feed_forward = 0;  // 0: the embedding length
};

// A GGUF file under construction: the vocabulary's metadata plus our tensors.
class ModelFile {
 public:
  ModelFile(FixtureVocabulary vocabulary, const Shape& shape, bool keep_chat_template)
      : shape_(shape) {
    gguf_init_params params{};
    params.no_alloc = true;
    params.ctx = nullptr;
    GgufPtr source(gguf_init_from_file(vocabulary_file(vocabulary).c_str(), params));
    if (!source) fixture_failure("vocabulary file does not read");
    const std::int64_t tokens = gguf_find_key(source.get(), "tokenizer.ggml.tokens");
    if (tokens < 0) fixture_failure("vocabulary has no tokens");
    shape_.vocabulary = static_cast<std::int64_t>(gguf_get_arr_n(source.get(), tokens));

    file_.reset(gguf_init_empty());
    gguf_set_kv(file_.get(), source.get());
    const std::string old_arch =
        gguf_get_val_str(source.get(), gguf_find_key(source.get(), "general.architecture"));
    for (std::int64_t i = 0; i < gguf_get_n_kv(source.get()); ++i) {
      const std::string key = gguf_get_key(source.get(), i);
      if (key.starts_with(old_arch + ".")) gguf_remove_key(file_.get(), key.c_str());
    }
    if (!keep_chat_template) gguf_remove_key(file_.get(), "tokenizer.chat_template");
    const std::uint32_t heads = shape_.embedding / kHeadLength;
    gguf_set_val_str(file_.get(), "general.architecture", "llama");
    gguf_set_val_str(file_.get(), "general.name", "vask test fixture");
    gguf_set_val_u32(file_.get(), "general.file_type", 1);
    gguf_set_val_u32(file_.get(), "llama.context_length", shape_.context);
    gguf_set_val_u32(file_.get(), "llama.embedding_length", shape_.embedding);
    gguf_set_val_u32(file_.get(), "llama.block_count", shape_.layers);
    if (shape_.feed_forward == 0) shape_.feed_forward = shape_.embedding;
    gguf_set_val_u32(file_.get(), "llama.feed_forward_length", shape_.feed_forward);
    gguf_set_val_u32(file_.get(), "llama.attention.head_count", heads);
    gguf_set_val_u32(file_.get(), "llama.attention.head_count_kv", heads);
    gguf_set_val_u32(file_.get(), "llama.rope.dimension_count", kHeadLength);
    gguf_set_val_f32(file_.get(), "llama.rope.freq_base", 10000.0F);
    gguf_set_val_f32(file_.get(), "llama.attention.layer_norm_rms_epsilon", shape_.rms_epsilon);

    const auto e = static_cast<std::size_t>(shape_.embedding);
    const auto v = static_cast<std::size_t>(shape_.vocabulary);
    const auto f = static_cast<std::size_t>(shape_.feed_forward);
    const std::size_t bytes = e * v * (2 + 4) +
                              shape_.layers * (4 * e * e + 3 * e * f + 2 * e) * 2 * 4 +
                              64 * ggml_tensor_overhead() + 1024 * 1024;
    ggml_init_params tensor_params{};
    tensor_params.mem_size = bytes;
    tensor_params.mem_buffer = nullptr;
    tensor_params.no_alloc = false;
    tensors_.reset(ggml_init(tensor_params));
    if (!tensors_) fixture_failure("tensor memory not available");

    embeddings_ = add("token_embd.weight", GGML_TYPE_F16, shape_.embedding, shape_.vocabulary);
    output_norm_ = add("output_norm.weight", GGML_TYPE_F32, shape_.embedding, 1);
    output_ = add("output.weight", GGML_TYPE_F32, shape_.embedding, shape_.vocabulary);
    for (std::uint32_t layer = 0; layer < shape_.layers; ++layer) {
      const std::string prefix = "blk." + std::to_string(layer) + ".";
      norms_.push_back(add(prefix + "attn_norm.weight", GGML_TYPE_F32, shape_.embedding, 1));
      norms_.push_back(add(prefix + "ffn_norm.weight", GGML_TYPE_F32, shape_.embedding, 1));
      const std::uint32_t width = shape_.embedding;
      const std::uint32_t wide = shape_.feed_forward;
      const std::tuple<const char*, std::uint32_t, std::uint32_t> layer_matrices[] = {
          {"attn_q", width, width},      {"attn_k", width, width},  {"attn_v", width, width},
          {"attn_output", width, width}, {"ffn_gate", width, wide}, {"ffn_down", wide, width},
          {"ffn_up", width, wide}};
      for (const auto& [name, columns, rows] : layer_matrices) {
        matrices_.push_back(add(prefix + name + ".weight", GGML_TYPE_F16, columns, rows));
      }
    }
    for (ggml_tensor* norm : norms_) fill(norm, 1.0F);
    fill(output_norm_, 1.0F);
    for (ggml_tensor* matrix : matrices_) fill(matrix, 0.0F);
    fill(embeddings_, 0.0F);
    fill(output_, 0.0F);
  }

  const Shape& shape() const { return shape_; }
  ggml_tensor* embeddings() { return embeddings_; }
  ggml_tensor* output() { return output_; }
  const std::vector<ggml_tensor*>& layer_matrices() { return matrices_; }

  std::filesystem::path write(const std::filesystem::path& folder, std::string_view file_name) {
    const std::filesystem::path path = folder / file_name;
    if (!gguf_write_to_file(file_.get(), path.c_str(), false)) fixture_failure("write failed");
    return path;
  }

  static void fill(ggml_tensor* tensor, float value) {
    for (std::int64_t i = 0; i < ggml_nelements(tensor); ++i) set(tensor, i, value);
  }

  // Element `index` of a tensor stored row after row.
  static void set(ggml_tensor* tensor, std::int64_t index, float value) {
    if (tensor->type == GGML_TYPE_F16) {
      static_cast<ggml_fp16_t*>(tensor->data)[index] = ggml_fp32_to_fp16(value);
    } else {
      static_cast<float*>(tensor->data)[index] = value;
    }
  }

 private:
  ggml_tensor* add(const std::string& name, ggml_type type, std::uint32_t columns,
                   std::int64_t rows) {
    ggml_tensor* tensor =
        rows == 1 ? ggml_new_tensor_1d(tensors_.get(), type, columns)
                  : ggml_new_tensor_2d(tensors_.get(), type, columns, rows);
    ggml_set_name(tensor, name.c_str());
    gguf_add_tensor(file_.get(), tensor);
    return tensor;
  }

  Shape shape_;
  GgufPtr file_;
  GgmlPtr tensors_;
  ggml_tensor* embeddings_ = nullptr;
  ggml_tensor* output_norm_ = nullptr;
  ggml_tensor* output_ = nullptr;
  std::vector<ggml_tensor*> norms_;
  std::vector<ggml_tensor*> matrices_;
};

void set_cell(ggml_tensor* matrix, std::int64_t row, std::int64_t column, float value) {
  ModelFile::set(matrix, row * matrix->ne[0] + column, value);
}

// Vocabulary-only models, loaded once per vocabulary for the life of the test program.
const llama_vocab* loaded_vocabulary(FixtureVocabulary vocabulary) {
  static std::mutex mutex;
  static std::map<FixtureVocabulary, llama_model*> models;
  std::lock_guard lock(mutex);
  auto found = models.find(vocabulary);
  if (found == models.end()) {
    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    llama_model* model = llama_model_load_from_file(vocabulary_file(vocabulary).c_str(), params);
    if (model == nullptr) fixture_failure("vocabulary does not load");
    found = models.emplace(vocabulary, model).first;
  }
  return llama_model_get_vocab(found->second);
}

}  // namespace

std::filesystem::path vocabulary_file(FixtureVocabulary vocabulary) {
  const std::filesystem::path models = std::filesystem::path(VASK_LLAMA_SOURCE_DIR) / "models";
  return models / (vocabulary == FixtureVocabulary::qwen2 ? "ggml-vocab-qwen2.gguf"
                                                          : "ggml-vocab-gemma-4.gguf");
}

std::vector<std::int32_t> fixture_tokens(FixtureVocabulary vocabulary, std::string_view text) {
  const llama_vocab* vocab = loaded_vocabulary(vocabulary);
  std::vector<llama_token> tokens(text.size() + 8);
  const std::int32_t count =
      llama_tokenize(vocab, text.data(), static_cast<std::int32_t>(text.size()), tokens.data(),
                     static_cast<std::int32_t>(tokens.size()), false, true);
  if (count < 0) fixture_failure("tokenizing failed");
  tokens.resize(static_cast<std::size_t>(count));
  return tokens;
}

std::int32_t fixture_eos_token(FixtureVocabulary vocabulary) {
  return llama_vocab_eos(loaded_vocabulary(vocabulary));
}

std::filesystem::path write_random_model(const std::filesystem::path& folder,
                                         std::string_view file_name,
                                         const RandomModelOptions& options) {
  if (options.embedding_length == 0 || options.embedding_length % kHeadLength != 0) {
    fixture_failure("embedding length must be a multiple of 32");
  }
  ModelFile file(options.vocabulary,
                 Shape{options.embedding_length, options.layer_count, options.context_length,
                       1e-5F, 0, options.feed_forward_length},
                 true);
  std::mt19937 random(options.seed);
  std::normal_distribution<float> wide(0.0F, 1.0F);
  std::normal_distribution<float> narrow(0.0F, 0.2F);
  for (ggml_tensor* tensor : {file.embeddings(), file.output()}) {
    for (std::int64_t i = 0; i < ggml_nelements(tensor); ++i) {
      ModelFile::set(tensor, i, wide(random));
    }
  }
  for (ggml_tensor* matrix : file.layer_matrices()) {
    for (std::int64_t i = 0; i < ggml_nelements(matrix); ++i) {
      ModelFile::set(matrix, i, narrow(random));
    }
  }
  return file.write(folder, file_name);
}

std::filesystem::path write_scripted_model(const std::filesystem::path& folder,
                                           std::string_view file_name,
                                           const ScriptedModelOptions& options) {
  if (options.script.empty()) fixture_failure("a script needs at least one token");
  const std::set<std::int32_t> distinct(options.script.begin(), options.script.end());
  if (distinct.size() != options.script.size()) fixture_failure("script tokens must differ");
  const std::int32_t eos = fixture_eos_token(options.vocabulary);
  if (distinct.contains(eos)) fixture_failure("the script may not hold end-of-sequence");
  if (options.loop_to >= options.script.size()) {
    fixture_failure("the loop must return into the script");
  }

  // State 0 is "any token outside the script"; state i + 1 is script token i.
  const auto states = static_cast<std::uint32_t>(options.script.size() + 1);
  const std::uint32_t embedding = (states + kHeadLength - 1) / kHeadLength * kHeadLength;
  ModelFile file(options.vocabulary, Shape{embedding, 1, options.context_length, 1e-5F, 0},
                 options.keep_chat_template);
  const Shape& shape = file.shape();
  for (std::int64_t token = 0; token < shape.vocabulary; ++token) {
    set_cell(file.embeddings(), token, 0, 1.0F);
  }
  for (std::size_t i = 0; i < options.script.size(); ++i) {
    set_cell(file.embeddings(), options.script[i], 0, 0.0F);
    set_cell(file.embeddings(), options.script[i], static_cast<std::int64_t>(i + 1), 1.0F);
  }
  // A one-hot state becomes 1 / sqrt(1/E + eps) after the RMS norm; scale the successor's
  // weight so that its logit is about 30 and every other logit is 0.
  const float weight = 30.0F * std::sqrt(1.0F / static_cast<float>(embedding) + shape.rms_epsilon);
  set_cell(file.output(), options.script.front(), 0, weight);
  for (std::size_t i = 0; i < options.script.size(); ++i) {
    const bool last = i + 1 == options.script.size();
    const std::int32_t next =
        last ? (options.loop_forever ? options.script[options.loop_to] : eos)
             : options.script[i + 1];
    set_cell(file.output(), next, static_cast<std::int64_t>(i + 1), weight);
  }
  return file.write(folder, file_name);
}

std::filesystem::path write_router_model(const std::filesystem::path& folder,
                                         std::string_view file_name,
                                         const RouterModelOptions& options) {
  const std::vector<std::int32_t> local = fixture_tokens(FixtureVocabulary::qwen2, "local");
  const std::vector<std::int32_t> cloud = fixture_tokens(FixtureVocabulary::qwen2, "cloud");
  if (local.size() != 1 || cloud.size() != 1) fixture_failure("labels are not single tokens");
  // Every token embeds as all ones, which the RMS norm (epsilon 0) leaves exactly as it is, so
  // a logit is exactly the first weight of its output row.
  ModelFile file(FixtureVocabulary::qwen2, Shape{32, 1, options.context_length, 0.0F, 0}, true);
  ModelFile::fill(file.embeddings(), 1.0F);
  set_cell(file.output(), cloud.front(), 0, options.cloud_minus_local);
  return file.write(folder, file_name);
}

ScriptedModelOptions direct_answer_options(std::string_view text, bool loop_forever) {
  constexpr std::string_view kOpening = R"({"capabilityId":null,"finalResponse":")";
  constexpr std::string_view kClosing = R"("})";
  ScriptedModelOptions options;
  options.vocabulary = FixtureVocabulary::qwen2;
  options.script = fixture_tokens(options.vocabulary, kOpening);
  const std::size_t opening_size = options.script.size();
  const std::string quoted = foundation::write_compact_json(foundation::Json(std::string(text)));
  for (std::int32_t token : fixture_tokens(options.vocabulary,
                                           std::string_view(quoted).substr(1, quoted.size() - 2))) {
    options.script.push_back(token);
  }
  if (loop_forever) {
    options.loop_forever = true;
    options.loop_to = opening_size;
  } else {
    for (std::int32_t token : fixture_tokens(options.vocabulary, kClosing)) {
      options.script.push_back(token);
    }
  }
  return options;
}

}  // namespace vask::test_support
