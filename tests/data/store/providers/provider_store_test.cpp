#include "data/store/providers/provider_store.hpp"

#include <gtest/gtest.h>

#include "data/store/internal/store_connection.hpp"
#include "data/store/store_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::data::store::provider_store {
namespace {

using store_test::StoreRoot;

const std::string kSignature(128, 'a');

TEST(ProviderStoreTest, CatalogVersionParts) {
  using Parts = std::array<std::uint32_t, 3>;
  const std::pair<std::string, std::optional<Parts>> cases[] = {
      {"1.0.1", Parts{1, 0, 1}},  {"1999.4294967295.0", Parts{1999, 4294967295u, 0}},
      {"2000.0.0", std::nullopt}, {"1.0", std::nullopt},
      {"1.0.1.2", std::nullopt},  {"1..1", std::nullopt},
      {"1.0.-1", std::nullopt},   {"1.0.+1", std::nullopt},
      {" 1.0.1", std::nullopt},   {"1.0.4294967296", std::nullopt},
  };
  for (const auto& [text, parts] : cases) EXPECT_EQ(catalog_version_parts(text), parts) << text;
}

TEST(ProviderStoreTest, TheNewestVersionWinsAndOlderCatalogsAreRefused) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store.has_value()) << store.error().text();

  auto empty = latest_remote_catalog(*store);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(cache_remote_catalog(*store, "1.0.2", "\"a\"", "[]", kSignature).has_value());
  ASSERT_TRUE(cache_remote_catalog(*store, "1.0.10", std::nullopt, "[1]", kSignature).has_value());
  auto older = cache_remote_catalog(*store, "1.0.3", "\"b\"", "[2]", kSignature);
  ASSERT_FALSE(older.has_value());
  EXPECT_EQ(older.error().code, kCatalogVersionOlder);

  auto latest = latest_remote_catalog(*store);
  ASSERT_TRUE(latest.has_value() && latest->has_value());
  EXPECT_EQ((*latest)->catalog_version, "1.0.10");
  EXPECT_EQ((*latest)->catalog_json, "[1]");

  // The same version is replaced in place.
  ASSERT_TRUE(cache_remote_catalog(*store, "1.0.10", "\"c\"", "[3]", kSignature).has_value());
  auto state = remote_catalog_sync_state(*store);
  ASSERT_TRUE(state.has_value() && state->has_value());
  EXPECT_EQ((*state)->etag, "\"c\"");
  EXPECT_EQ((*latest_remote_catalog(*store))->catalog_json, "[3]");
}

foundation::Json remote_openai(std::string origin = "https://api.openai.com") {
  auto entry =
      provider_catalog::to_cloud_provider_descriptor(**provider_catalog::provider("openai"));
  entry.display_name = "OpenAI Signed";
  entry.origin = std::move(origin);
  entry.models = {{"gpt-7", "OpenAI GPT-7", 2000000, 200000}};
  entry.default_model_id = "gpt-7";
  return provider_catalog::write_cloud_provider_descriptor(entry);
}

TEST(ProviderStoreTest, EffectiveCatalogMergesSignedEntriesAndCustomProviders) {
  auto unknown = remote_openai();
  unknown["providerId"] = "newcomer";
  struct Case {
    std::string name;
    std::string version;
    foundation::Json providers;
    std::string openai_name;
  };
  const Case cases[] = {
      {"replaces", "1.0.1", foundation::Json::array({remote_openai(), unknown}), "OpenAI Signed"},
      {"too old", "1.0.0", foundation::Json::array({remote_openai()}), "OpenAI Direct"},
      {"plain http", "1.0.2", foundation::Json::array({remote_openai("http://api.openai.com")}),
       "OpenAI Direct"},
      {"unreadable", "1.0.2", foundation::Json::array({foundation::Json::object()}),
       "OpenAI Direct"},
  };
  for (const Case& c : cases) {
    StoreRoot root;
    auto store = root.open();
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(cache_remote_catalog(*store, c.version, std::nullopt,
                                     foundation::write_compact_json(c.providers), kSignature)
                    .has_value());
    auto catalog = effective_cloud_provider_catalog(*store);
    ASSERT_TRUE(catalog.has_value()) << c.name;
    ASSERT_EQ(catalog->size(), provider_catalog::built_in_providers().size()) << c.name;
    const auto& openai = catalog->at(1);
    EXPECT_EQ(openai.display_name, c.openai_name) << c.name;
    if (c.name == "replaces") {
      EXPECT_EQ(openai.models.front().model_id, "gpt-7");
      EXPECT_EQ(openai.models.size(), 16u);  // the signed model, then the 15 built-in ones
      EXPECT_TRUE(openai.model("gpt-5.4").has_value());
    }
  }
}

TEST(ProviderStoreTest, CustomProvidersFollowInCreationOrder) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store.has_value());
  {
    auto connection = open_store_connection(*store);
    ASSERT_TRUE(connection.has_value());
    store_test::execute_or_fail(
        *connection,
        "INSERT INTO custom_cloud_providers VALUES "
        "('custom_bbbbbbbbbbbbbbbbbbbbbbbb', 'Second', 'https://b.example', '/v1/chat/completions',"
        " '[\"b-1\"]', 20, 20),"
        "('custom_aaaaaaaaaaaaaaaaaaaaaaaa', 'First', 'http://127.0.0.1:9', '/v1/chat/completions',"
        " '[\"a-1\",\"a-2\"]', 10, 10)");
  }
  auto catalog = effective_cloud_provider_catalog(*store);
  ASSERT_TRUE(catalog.has_value());
  ASSERT_EQ(catalog->size(), provider_catalog::built_in_providers().size() + 2);
  const auto& first = catalog->at(catalog->size() - 2);
  EXPECT_EQ(first.provider_id, "custom_aaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_TRUE(first.custom);
  EXPECT_FALSE(first.supports_strict_json_schema);
  EXPECT_EQ(first.default_model_id, "a-1");
  EXPECT_EQ(first.models.size(), 2u);
  EXPECT_EQ(catalog->back().display_name, "Second");

  auto custom = resolve_cloud_provider(*store, "custom_bbbbbbbbbbbbbbbbbbbbbbbb");
  auto built_in = resolve_cloud_provider(*store, "openai");
  auto unknown = resolve_cloud_provider(*store, "OpenAI");
  ASSERT_TRUE(custom.has_value() && built_in.has_value());
  EXPECT_EQ(*custom, catalog->back());
  EXPECT_EQ(built_in->provider_id, "openai");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "cloud_model_provider_invalid");
  EXPECT_EQ(unknown.error().diagnostic, "unknown cloud service");
}

}  // namespace
}  // namespace vask::data::store::provider_store

namespace vask::data::store::provider_store {
namespace {

TEST(CustomProviderDescriptorTest, TheSameDefinitionGivesTheSameDescriptor) {
  auto first =
      custom_provider_descriptor(" Lab ", "https://LLM.example:8443/v1/", {" m-1 ", "m-2"});
  auto again = custom_provider_descriptor("Lab", "https://llm.example:8443/v1", {"m-1", "m-2"});
  auto other = custom_provider_descriptor("Lab", "https://llm.example:8443/v2", {"m-1", "m-2"});
  ASSERT_TRUE(first.has_value() && again.has_value() && other.has_value());
  EXPECT_EQ(first->provider_id, again->provider_id);
  EXPECT_NE(first->provider_id, other->provider_id);
  EXPECT_EQ(first->origin, "https://llm.example:8443");
  EXPECT_EQ(first->endpoint_path, "/v1/chat/completions");
  EXPECT_EQ(first->default_model_id, "m-1");
  EXPECT_TRUE(first->custom);

  const std::pair<std::string, bool> urls[] = {
      {"http://localhost:11434/v1", true}, {"http://[::1]:8080", true},
      {"http://127.0.0.2/v1", true},       {"http://10.1.1.1/v1", false},
      {"https://u:p@x.example/v1", false}, {"https://x.example/v1?k=1", false},
  };
  for (const auto& [url, accepted] : urls) {
    EXPECT_EQ(custom_provider_descriptor("Lab", url, {"m"}).has_value(), accepted) << url;
  }
  const std::vector<std::string> too_many(51, "m");
  EXPECT_EQ(custom_provider_descriptor("Lab", "https://x.example", too_many).error().diagnostic,
            "enter between 1 and 50 model IDs");
}

}  // namespace
}  // namespace vask::data::store::provider_store
