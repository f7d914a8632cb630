#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/json_writer.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::provider_catalog {
namespace {

TEST(BuiltInProvidersTest, LookupIsExactAndCoversOnlyTheBuiltInIds) {
  ASSERT_TRUE(provider("x-ai").has_value());
  EXPECT_EQ((*provider("x-ai"))->display_name, "xAI Grok Direct");
  for (const char* unknown : {"X-AI", "x_ai", "", "custom_0123456789abcdef01234567"}) {
    auto found = provider(unknown);
    ASSERT_FALSE(found.has_value()) << unknown;
    EXPECT_EQ(found.error(), ProviderCatalogError::UnknownProvider);
  }
}

TEST(BuiltInProvidersTest, EveryEntryIsSelfConsistent) {
  std::set<std::string_view> ids;
  for (const ProviderDescriptor& entry : built_in_providers()) {
    ids.insert(entry.provider_id);
    EXPECT_EQ(entry.credential_account, "provider." + std::string(entry.provider_id));
    EXPECT_TRUE(entry.origin.starts_with("https://")) << entry.provider_id;
    EXPECT_FALSE(entry.origin.ends_with("/")) << entry.provider_id;
    const CloudProviderDescriptor owned = to_cloud_provider_descriptor(entry);
    EXPECT_TRUE(owned.model(entry.default_model_id).has_value()) << entry.provider_id;
    std::set<std::string> model_ids;
    for (const CloudModelDescriptor& model : owned.models) model_ids.insert(model.model_id);
    EXPECT_EQ(model_ids.size(), entry.models.size()) << entry.provider_id;
  }
  EXPECT_EQ(ids.size(), built_in_providers().size());
  EXPECT_EQ(built_in_providers().front().provider_id, "google");
  EXPECT_EQ(built_in_providers().back().provider_id, "synthetic");
}

TEST(BuiltInProvidersTest, ModelLookupBelongsToTheProvider) {
  const auto moonshot = to_cloud_provider_descriptor(**provider("moonshot"));
  const auto global = to_cloud_provider_descriptor(**provider("moonshot_global"));
  ASSERT_FALSE(moonshot.model("kimi-k3").has_value());
  EXPECT_EQ(moonshot.model("kimi-k3").error(), ProviderCatalogError::UnknownModel);
  ASSERT_TRUE(global.model("kimi-k3").has_value());
  EXPECT_EQ((*global.model("kimi-k3"))->context_window, 1000000u);
  const auto google = to_cloud_provider_descriptor(**provider("google"));
  EXPECT_EQ((*google.model("gemini-2.5-pro"))->max_output_tokens, 65535u);
}

TEST(CloudProviderDescriptorTest, WritesTheTenKeysInOrder) {
  const auto openai = to_cloud_provider_descriptor(**provider("openai"));
  const std::string text = foundation::write_compact_json(write_cloud_provider_descriptor(openai));
  EXPECT_TRUE(text.starts_with(
      "{\"providerId\":\"openai\",\"displayName\":\"OpenAI Direct\",\"displayNameKey\":"
      "\"provider.openai.name\",\"protocol\":\"open_ai_chat_completions\","
      "\"supportsStrictJsonSchema\":true,\"origin\":\"https://api.openai.com\",\"endpointPath\":"
      "\"/v1/chat/completions\",\"defaultModelId\":\"gpt-5.6-sol-pro\",\"models\":[{\"modelId\":"
      "\"gpt-6-astra-pro\",\"displayName\":\"OpenAI GPT-6 Astra Pro\",\"contextWindow\":1050000,"
      "\"maxOutputTokens\":128000},"))
      << text;
  EXPECT_TRUE(text.ends_with("],\"custom\":false}")) << text;
  EXPECT_FALSE(to_cloud_provider_descriptor(**provider("deepseek")).supports_strict_json_schema);

  auto read_back = read_cloud_provider_descriptor_text(text);
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(*read_back, openai);
}

std::string descriptor_text(const std::string& provider_id, const std::string& origin,
                            const std::string& protocol, const std::string& extra) {
  return "{\"providerId\":\"" + provider_id +
         "\",\"displayName\":\"D\",\"displayNameKey\":\"k\",\"protocol\":\"" + protocol +
         "\",\"origin\":\"" + origin +
         "\",\"endpointPath\":\"/v1\",\"defaultModelId\":\"m\",\"models\":[{\"modelId\":\"m\","
         "\"displayName\":\"M\",\"contextWindow\":4096,\"maxOutputTokens\":10}]" +
         extra + "}";
}

TEST(CloudProviderDescriptorTest, AbsentStrictFlagIsDerivedFromTheBuiltInEntry) {
  const std::string openai = "https://api.openai.com";
  const std::string chat = "open_ai_chat_completions";
  struct Case {
    std::string text;
    bool strict;
  };
  const Case cases[] = {
      {descriptor_text("openai", openai, chat, ""), true},
      {descriptor_text("openai", openai, chat, ",\"supportsStrictJsonSchema\":null"), true},
      {descriptor_text("openai", "https://proxy.example", chat, ""), false},
      {descriptor_text("openai", openai, chat, ",\"custom\":true"), false},
      {descriptor_text("openai", openai, "anthropic_messages", ""), false},
      {descriptor_text("openai", openai, chat, ",\"supportsStrictJsonSchema\":false"), false},
      {descriptor_text("deepseek", "https://api.deepseek.com", chat, ""), false},
      {descriptor_text("mine", "https://x.example", chat, ",\"supportsStrictJsonSchema\":true"),
       true},
  };
  for (const Case& c : cases) {
    auto read = read_cloud_provider_descriptor_text(c.text);
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(read->supports_strict_json_schema, c.strict) << c.text;
  }
}

TEST(CloudProviderDescriptorTest, ReadingRefusesMalformedDescriptors) {
  const std::string chat = "open_ai_chat_completions";
  const std::string good = descriptor_text("p", "https://x.example", chat, "");
  auto read = read_cloud_provider_descriptor_text(good);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->custom);

  std::string negative = good;
  negative.replace(negative.find("10}"), 3, "-1}");
  std::string too_large = good;
  too_large.replace(too_large.find("10}"), 3, "4294967296}");
  std::string no_models = good.substr(0, good.find(",\"models\"")) + "}";
  const std::string bad[] = {
      descriptor_text("p", "https://x.example", chat, ",\"extra\":1"),
      descriptor_text("p", "https://x.example", chat, ",\"providerId\":\"q\""),
      descriptor_text("p", "https://x.example", "open_ai", ""),
      negative,
      too_large,
      no_models,
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(read_cloud_provider_descriptor_text(text).has_value()) << text;
  }
}

TEST(CloudProviderDescriptorTest, ReadsThePositionalForm) {
  const std::string text =
      "[\"p\",\"D\",\"k\",{\"anthropic_messages\":null},\"https://x.example\",\"/v1\",\"m\","
      "[[\"m\",\"M\",4096,10]],true]";
  auto read = read_cloud_provider_descriptor_text(text);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->protocol, ProviderProtocol::anthropic_messages);
  EXPECT_TRUE(read->custom);
  EXPECT_FALSE(read->supports_strict_json_schema);
  EXPECT_EQ(read->models.at(0).max_output_tokens, 10u);
}

TEST(BuiltInProviderDirectoryTest, AnswersWithAccountAndModels) {
  BuiltInProviderDirectory directory;
  auto entry = directory.built_in_provider("moonshot");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->credential_account, "provider.moonshot");
  EXPECT_EQ(entry->model_ids, std::vector<std::string>{"kimi-k2.6"});
  EXPECT_FALSE(directory.built_in_provider("custom_0123456789abcdef01234567").has_value());
}

}  // namespace
}  // namespace vask::provider_catalog
