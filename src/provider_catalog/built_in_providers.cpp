#include "provider_catalog/built_in_providers.hpp"

#include <string>

namespace vask::provider_catalog {

namespace {

constexpr BuiltInModel kGoogleModels[] = {
    {"gemini-3.8-flash", "Google Gemini 3.8 Flash", 1048576, 65536},
    {"gemini-3.7-flash", "Google Gemini 3.7 Flash", 1048576, 65536},
    {"gemini-3.6-flash", "Google Gemini 3.6 Flash", 1048576, 65536},
    {"gemini-3.5-flash", "Google Gemini 3.5 Flash", 1048576, 65535},
    {"gemini-3.5-flash-lite", "Google Gemini 3.5 Flash-Lite", 1048576, 65536},
    {"gemini-2.5-pro", "Google Gemini 2.5 Pro", 1048576, 65535},
};

constexpr BuiltInModel kOpenaiModels[] = {
    {"gpt-6-astra-pro", "OpenAI GPT-6 Astra Pro", 1050000, 128000},
    {"gpt-6-astra", "OpenAI GPT-6 Astra", 1050000, 128000},
    {"gpt-5.6-luna-pro", "OpenAI GPT-5.6 Luna Pro", 1050000, 128000},
    {"gpt-5.6-terra-pro", "OpenAI GPT-5.6 Terra Pro", 1050000, 128000},
    {"gpt-5.6-sol-pro", "OpenAI GPT-5.6 Sol Pro", 1050000, 128000},
    {"gpt-5.6-sol", "OpenAI GPT-5.6 Sol", 1050000, 128000},
    {"gpt-5.6-terra", "OpenAI GPT-5.6 Terra", 1050000, 128000},
    {"gpt-5.6-luna", "OpenAI GPT-5.6 Luna", 1050000, 128000},
    {"gpt-5.5", "OpenAI GPT-5.5", 1050000, 128000},
    {"gpt-5.4", "OpenAI GPT-5.4", 1050000, 128000},
    {"gpt-5.4-mini", "OpenAI GPT-5.4 Mini", 400000, 128000},
    {"gpt-5.4-nano", "OpenAI GPT-5.4 Nano", 400000, 128000},
    {"gpt-5.2", "OpenAI GPT-5.2", 400000, 128000},
    {"gpt-5-mini", "OpenAI GPT-5 Mini", 400000, 128000},
    {"gpt-5-nano", "OpenAI GPT-5 Nano", 400000, 128000},
};

constexpr BuiltInModel kAnthropicModels[] = {
    {"claude-fable-5.1", "Anthropic Claude Fable 5.1", 1000000, 128000},
    {"claude-sonnet-5", "Anthropic Claude Sonnet 5", 1000000, 128000},
    {"claude-opus-5", "Anthropic Claude Opus 5", 1000000, 128000},
    {"claude-fable-5", "Anthropic Claude Fable 5", 1000000, 128000},
    {"claude-opus-4.8", "Anthropic Claude Opus 4.8", 1000000, 128000},
};

constexpr BuiltInModel kXAiModels[] = {
    {"grok-build-0.1", "xAI Grok Build 0.1", 256000, 230400},
    {"grok-4.20", "xAI Grok 4.20 (2M)", 2000000, 1800000},
    {"grok-4.6", "xAI Grok 4.6", 500000, 128000},
    {"grok-4.5", "xAI Grok 4.5", 500000, 500000},
    {"grok-4.3", "xAI Grok 4.3", 1000000, 1000000},
    {"grok-4.20-multi-agent", "xAI Grok 4.20 Multi-Agent", 1000000, 1000000},
};

constexpr BuiltInModel kMistralModels[] = {
    {"mistral-large-latest", "Mistral Large 3", 256000, 32768},
    {"codestral-latest", "Codestral", 128000, 32768},
    {"mistral-medium-3-5", "Mistral Medium 3.5", 256000, 32768},
    {"mistral-small-latest", "Mistral Small 4", 256000, 32768},
    {"ministral-8b-latest", "Ministral 3 8B", 256000, 32768},
    {"ministral-3b-latest", "Ministral 3 3B", 256000, 32768},
};

constexpr BuiltInModel kDeepseekModels[] = {
    {"deepseek-flash", "DeepSeek V4.1 Flash", 1048576, 384000},
    {"deepseek-v4-pro-0813", "DeepSeek V4 Pro (0813)", 1048576, 384000},
    {"deepseek-v4-flash-0731", "DeepSeek V4 Flash (0731)", 1310720, 131072},
    {"deepseek-v4-pro", "DeepSeek V4 Pro", 1048576, 384000},
    {"deepseek-v4-flash", "DeepSeek V4 Flash", 1048576, 384000},
    {"deepseek-v3.2", "DeepSeek V3.2", 163840, 65536},
    {"deepseek-r1-0528", "DeepSeek R1 0528", 163840, 65536},
};

constexpr BuiltInModel kQwenUsModels[] = {
    {"qwen3.8-max", "Qwen 3.8 Max", 1000000, 131072},
    {"qwen3.7-max", "Qwen 3.7 Max", 1000000, 131072},
    {"qwen3.7-plus", "Qwen 3.7 Plus", 1000000, 131072},
    {"qwen3.7-flash", "Qwen 3.7 Flash", 1000000, 131072},
};

constexpr BuiltInModel kQwenModels[] = {
    {"qwen3.8-max", "Qwen 3.8 Max", 1000000, 131072},
    {"qwen3.7-max", "Qwen 3.7 Max", 1000000, 131072},
    {"qwen3.7-plus", "Qwen 3.7 Plus", 1000000, 131072},
    {"qwen3.7-flash", "Qwen 3.7 Flash", 1000000, 131072},
};

constexpr BuiltInModel kZaiModels[] = {
    {"zai/glm-5.2", "GLM-5.2", 1048576, 131072},
    {"zai/glm-5.1", "GLM-5.1", 200000, 128000},
    {"zai/glm-5", "GLM-5", 200000, 128000},
    {"zai/glm-4.7", "GLM-4.7", 200000, 128000},
    {"zai/glm-4.7-flash", "GLM-4.7 Flash", 200000, 128000},
};

constexpr BuiltInModel kZaiCodingModels[] = {
    {"zai/glm-5.2", "GLM-5.2", 1048576, 131072},
    {"zai/glm-5-turbo", "GLM-5 Turbo", 200000, 131072},
    {"zai/glm-4.7", "GLM-4.7", 200000, 128000},
};

constexpr BuiltInModel kZhipuModels[] = {
    {"zai/glm-5.2", "Zhipu GLM-5.2", 1048576, 131072},
    {"zai/glm-5.1", "Zhipu GLM-5.1", 200000, 128000},
    {"zai/glm-5", "Zhipu GLM-5", 200000, 128000},
    {"zai/glm-4.7", "Zhipu GLM-4.7", 200000, 128000},
    {"zai/glm-4.7-flash", "Zhipu GLM-4.7 Flash", 200000, 128000},
};

constexpr BuiltInModel kMoonshotGlobalModels[] = {
    {"kimi-k3", "Kimi K3", 1000000, 128000},
    {"kimi-k2.7-code", "Kimi K2.7 Code", 262144, 65536},
    {"kimi-k2.6", "Kimi K2.6", 262144, 65536},
};

constexpr BuiltInModel kMoonshotModels[] = {
    {"kimi-k2.6", "Kimi K2.6", 262144, 65536},
};

constexpr BuiltInModel kOpenrouterModels[] = {
    {"deepseek/deepseek-v4.1-flash", "DeepSeek: V4.1 Flash", 1048576, 384000},
    {"mistralai/mistral-large-2512", "Mistral: Large 3", 262144, 209715},
    {"mistralai/codestral-2508", "Mistral: Codestral 2508", 256000, 204800},
    {"openai/gpt-6-astra-pro", "OpenAI: GPT-6 Astra Pro", 1050000, 128000},
    {"openai/gpt-6-astra", "OpenAI: GPT-6 Astra", 1050000, 128000},
    {"google/gemini-3.8-flash", "Google: Gemini 3.8 Flash", 1048576, 65536},
    {"anthropic/claude-fable-5.1", "Anthropic: Claude Fable 5.1", 1000000, 128000},
    {"google/gemini-3.7-flash", "Google: Gemini 3.7 Flash", 1048576, 65536},
    {"google/gemini-3.6-flash", "Google: Gemini 3.6 Flash", 1048576, 65536},
    {"google/gemini-3.5-flash-lite", "Google: Gemini 3.5 Flash Lite", 1048576, 65536},
    {"openai/gpt-5.6-luna-pro", "OpenAI: GPT-5.6 Luna Pro", 1050000, 128000},
    {"openai/gpt-5.6-luna", "OpenAI: GPT-5.6 Luna", 1050000, 128000},
    {"openai/gpt-5.6-terra-pro", "OpenAI: GPT-5.6 Terra Pro", 1050000, 128000},
    {"openai/gpt-5.6-terra", "OpenAI: GPT-5.6 Terra", 1050000, 128000},
    {"openai/gpt-5.6-sol-pro", "OpenAI: GPT-5.6 Sol Pro", 1050000, 128000},
    {"openai/gpt-5.6-sol", "OpenAI: GPT-5.6 Sol", 1050000, 128000},
    {"x-ai/grok-4.5", "xAI: Grok 4.5", 500000, 16384},
    {"anthropic/claude-sonnet-5", "Anthropic: Claude Sonnet 5", 1000000, 128000},
    {"deepseek/deepseek-v4-flash-0731", "DeepSeek: DeepSeek V4 Flash 0731", 1048576, 65536},
    {"deepseek/deepseek-v4-flash", "DeepSeek: DeepSeek V4 Flash 0423", 1048576, 131072},
    {"tencent/hy3", "Tencent: Hy3", 262144, 128000},
    {"xiaomi/mimo-v2.5", "Xiaomi: MiMo-V2.5", 1050000, 131072},
    {"z-ai/glm-5.2", "Z.ai: GLM 5.2", 1048576, 262144},
    {"deepseek/deepseek-v4-pro", "DeepSeek: DeepSeek V4 Pro", 1048576, 384000},
    {"nvidia/nemotron-3-ultra-550b-a55b:free", "NVIDIA: Nemotron 3 Ultra (free)", 1000000, 65536},
    {"moonshotai/kimi-k3", "MoonshotAI: Kimi K3", 1048576, 65535},
    {"qwen/qwen3.8-max", "Qwen: Qwen 3.8 Max", 1000000, 131072},
};

constexpr BuiltInModel kSyntheticModels[] = {
    {"synthetic/gpt-5.6-sol-pro-wholesale", "Synthetic OpenAI GPT-5.6 Sol Pro (Wholesale)", 1050000,
     128000},
    {"synthetic/gpt-5.6-sol-wholesale", "Synthetic OpenAI GPT-5.6 Sol (Wholesale)", 1050000,
     128000},
    {"synthetic/claude-sonnet-5-wholesale", "Synthetic Claude 5 Sonnet (Wholesale)", 1000000,
     64000},
    {"synthetic/gemini-3.6-flash-wholesale", "Synthetic Gemini 3.6 Flash (Wholesale)", 1048576,
     8192},
    {"synthetic/deepseek-v4-pro-wholesale", "Synthetic DeepSeek V4 Pro (Wholesale)", 1048576,
     16384},
    {"synthetic/grok-4.5-wholesale", "Synthetic Grok 4.5 (Wholesale)", 500000, 32768},
    {"synthetic/qwen3.7-max-wholesale", "Synthetic Qwen 3.7 Max (Wholesale)", 1000000, 16384},
    {"synthetic/glm-5.2-wholesale", "Synthetic GLM-5.2 (Wholesale)", 1048576, 16384},
    {"synthetic/gpt-5.6-terra-wholesale", "Synthetic OpenAI GPT-5.6 Terra (Wholesale)", 1050000,
     128000},
    {"synthetic/gpt-5.6-luna-wholesale", "Synthetic OpenAI GPT-5.6 Luna (Wholesale)", 1050000,
     128000},
    {"synthetic/claude-opus-5-wholesale", "Synthetic Claude 5 Opus (Wholesale)", 1000000, 128000},
    {"synthetic/claude-fable-5-wholesale", "Synthetic Claude 5 Fable (Wholesale)", 1000000, 128000},
    {"synthetic/gemini-3.7-flash-wholesale", "Synthetic Gemini 3.7 Flash (Wholesale)", 1048576,
     65536},
    {"synthetic/deepseek-v4-flash-wholesale", "Synthetic DeepSeek V4 Flash (Wholesale)", 1048576,
     131072},
    {"synthetic/grok-4.6-wholesale", "Synthetic Grok 4.6 (Wholesale)", 500000, 128000},
    {"synthetic/qwen3.8-max-wholesale", "Synthetic Qwen 3.8 Max (Wholesale)", 1000000, 131072},
    {"synthetic/kimi-k3-wholesale", "Synthetic Kimi K3 (Wholesale)", 1000000, 128000},
    {"synthetic/hy3-wholesale", "Synthetic Tencent HY3 (Wholesale)", 262144, 128000},
    {"synthetic/mimo-v2.5-wholesale", "Synthetic MiMo V2.5 (Wholesale)", 1050000, 131072},
    {"synthetic/nemotron-3-ultra-wholesale", "Synthetic Nemotron 3 Ultra (Wholesale)", 1000000,
     65536},
};

// Provider origins are fixed per build; each request goes only to its provider's origin.
constexpr ProviderDescriptor kBuiltInProviders[] = {
    {"google", "Google AI Studio Direct", "provider.google.name",
     "https://generativelanguage.googleapis.com", "/v1beta/models/{model}:generateContent",
     "gemini-3.7-flash", kGoogleModels, "provider.google",
     ProviderProtocol::google_generate_content, false},
    {"openai", "OpenAI Direct", "provider.openai.name", "https://api.openai.com",
     "/v1/chat/completions", "gpt-5.6-sol-pro", kOpenaiModels, "provider.openai",
     ProviderProtocol::open_ai_chat_completions, true},
    {"anthropic", "Anthropic Claude Direct", "provider.anthropic.name", "https://api.anthropic.com",
     "/v1/messages", "claude-sonnet-5", kAnthropicModels, "provider.anthropic",
     ProviderProtocol::anthropic_messages, false},
    {"x-ai", "xAI Grok Direct", "provider.x_ai.name", "https://api.x.ai", "/v1/chat/completions",
     "grok-4.6", kXAiModels, "provider.x-ai", ProviderProtocol::open_ai_chat_completions, true},
    {"mistral", "Mistral AI Direct", "provider.mistral.name", "https://api.mistral.ai",
     "/v1/chat/completions", "mistral-large-latest", kMistralModels, "provider.mistral",
     ProviderProtocol::open_ai_chat_completions, true},
    {"deepseek", "DeepSeek Direct", "provider.deepseek.name", "https://api.deepseek.com",
     "/v1/chat/completions", "deepseek-v4-pro", kDeepseekModels, "provider.deepseek",
     ProviderProtocol::open_ai_chat_completions, false},
    {"qwen_us", "Alibaba Qwen (United States)", "provider.qwen_us.name",
     "https://dashscope-us.aliyuncs.com", "/compatible-mode/v1/chat/completions", "qwen3.8-max",
     kQwenUsModels, "provider.qwen_us", ProviderProtocol::open_ai_chat_completions, false},
    {"qwen", "Alibaba Qwen (International)", "provider.qwen.name",
     "https://dashscope-intl.aliyuncs.com", "/compatible-mode/v1/chat/completions", "qwen3.8-max",
     kQwenModels, "provider.qwen", ProviderProtocol::open_ai_chat_completions, false},
    {"zai", "Z.AI GLM API (Global)", "provider.zai.name", "https://api.z.ai",
     "/api/paas/v4/chat/completions", "zai/glm-5.2", kZaiModels, "provider.zai",
     ProviderProtocol::open_ai_chat_completions, false},
    {"zai_coding", "Z.AI GLM Coding Plan (Global)", "provider.zai_coding.name", "https://api.z.ai",
     "/api/coding/paas/v4/chat/completions", "zai/glm-5.2", kZaiCodingModels, "provider.zai_coding",
     ProviderProtocol::open_ai_chat_completions, false},
    {"zhipu", "Zhipu AI GLM Direct (Mainland China)", "provider.zhipu.name",
     "https://open.bigmodel.cn", "/api/paas/v4/chat/completions", "zai/glm-5.2", kZhipuModels,
     "provider.zhipu", ProviderProtocol::open_ai_chat_completions, false},
    {"moonshot_global", "Moonshot AI (Global)", "provider.moonshot_global.name",
     "https://api.moonshot.ai", "/v1/chat/completions", "kimi-k3", kMoonshotGlobalModels,
     "provider.moonshot_global", ProviderProtocol::open_ai_chat_completions, false},
    {"moonshot", "Moonshot AI (Mainland China)", "provider.moonshot.name",
     "https://api.moonshot.cn", "/v1/chat/completions", "kimi-k2.6", kMoonshotModels,
     "provider.moonshot", ProviderProtocol::open_ai_chat_completions, false},
    {"openrouter", "OpenRouter Aggregator", "provider.openrouter.name", "https://openrouter.ai",
     "/api/v1/chat/completions", "google/gemini-3.7-flash", kOpenrouterModels,
     "provider.openrouter", ProviderProtocol::open_ai_chat_completions, true},
    {"synthetic", "Synthetic Aggregator", "provider.synthetic.name", "https://api.synthetic.new",
     "/v1/chat/completions", "synthetic/gpt-5.6-sol-wholesale", kSyntheticModels,
     "provider.synthetic", ProviderProtocol::open_ai_chat_completions, true},
};

}  // namespace

std::span<const ProviderDescriptor> built_in_providers() { return kBuiltInProviders; }

std::expected<const ProviderDescriptor*, ProviderCatalogError> provider(
    std::string_view provider_id) {
  for (const ProviderDescriptor& entry : kBuiltInProviders) {
    if (entry.provider_id == provider_id) return &entry;
  }
  return std::unexpected(ProviderCatalogError::UnknownProvider);
}

CloudProviderDescriptor to_cloud_provider_descriptor(const ProviderDescriptor& entry) {
  CloudProviderDescriptor descriptor;
  descriptor.provider_id = std::string(entry.provider_id);
  descriptor.display_name = std::string(entry.display_name);
  descriptor.display_name_key = std::string(entry.display_name_key);
  descriptor.protocol = entry.protocol;
  descriptor.supports_strict_json_schema = entry.supports_strict_json_schema;
  descriptor.origin = std::string(entry.origin);
  descriptor.endpoint_path = std::string(entry.endpoint_path);
  descriptor.default_model_id = std::string(entry.default_model_id);
  for (const BuiltInModel& model : entry.models) {
    descriptor.models.push_back({std::string(model.model_id), std::string(model.display_name),
                                 model.context_window, model.max_output_tokens});
  }
  descriptor.custom = false;
  return descriptor;
}

std::optional<credentials::BuiltInProviderEntry> BuiltInProviderDirectory::built_in_provider(
    std::string_view provider_id) const {
  auto entry = provider(provider_id);
  if (!entry) return std::nullopt;
  credentials::BuiltInProviderEntry found;
  found.credential_account = std::string((*entry)->credential_account);
  for (const BuiltInModel& model : (*entry)->models) {
    found.model_ids.emplace_back(model.model_id);
  }
  return found;
}

}  // namespace vask::provider_catalog
