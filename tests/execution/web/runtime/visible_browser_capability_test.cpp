#include "execution/web/runtime/visible_browser_capability.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/application.hpp"
#include "foundation/record.hpp"
#include "network_destination/ip_address.hpp"
#include "turns/turn_evidence.hpp"
#include "visible_browser/visible_browser_page_host.hpp"

namespace vask::execution::web::runtime {
namespace {

using foundation::Json;

effects::EffectDescriptorV0 effect_for(std::string_view url, std::string_view turn = "turn-1") {
  return *visible_browser_effect(*visible_browser_arguments(url), turn, "action-1", "key-1");
}

TEST(VisibleBrowserEffect, NamesTheUrlsOriginOrNothing) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://museum.example/hours?day=1#today", "https://museum.example"},
      {"https://museum.example:443/", "https://museum.example"},
      {"https://museum.example:8443/", "https://museum.example:8443"},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, origin] : cases) {
    const effects::EffectDescriptorV0 effect = effect_for(url);
    if (!origin) {
      EXPECT_TRUE(effect.destinations.empty()) << url;
      continue;
    }
    ASSERT_EQ(effect.destinations.size(), 1u) << url;
    EXPECT_EQ(effect.destinations[0].destination_type, "visible_browser_origin");
    EXPECT_EQ(effect.destinations[0].canonical_identifier, *origin) << url;
  }
}

TEST(VisibleBrowserVerifier, ChecksTheSessionShape) {
  const Json good = {{"canonicalUrl", "https://a.example/"},
                     {"canonicalOrigin", "https://a.example"},
                     {"destinationBinding", std::string(64, 'a')},
                     {"navigationGeneration", 1},
                     {"originTurnId", "any"}};
  const effects::EffectDescriptorV0 effect = effect_for("https://a.example/");
  const auto arguments = *visible_browser_arguments("https://a.example/");
  const VisibleBrowserVerifier verifier;
  EXPECT_TRUE(verifier.verify(effect, arguments, good)->verified);

  const std::vector<std::pair<std::string, Json>> bad = {
      {"generation 0", Json{{"navigationGeneration", 0}}},
      {"generation text", Json{{"navigationGeneration", "1"}}},
      {"binding 63", Json{{"destinationBinding", std::string(63, 'a')}}},
      {"binding 65", Json{{"destinationBinding", std::string(65, 'a')}}},
      {"http url", Json{{"canonicalUrl", "http://a.example/"}}},
      {"http origin", Json{{"canonicalOrigin", "http://a.example"}}},
  };
  for (const auto& [name, patch] : bad) {
    Json result = good;
    result.update(patch);
    EXPECT_FALSE(verifier.verify(effect, arguments, result)->verified) << name;
  }
  Json without = good;
  without.erase("navigationGeneration");
  EXPECT_EQ(verifier.verify(effect, arguments, without)->observed,
            (Json{{"navigationGeneration", 0}}));
}

class ShowingPageHost final : public visible_browser::VisibleBrowserPageHost {
 public:
  std::expected<void, visible_browser::VisibleBrowserFailure> show_page(
      const std::string&) override {
    return {};
  }
  void close_page() override {}
};

TEST(VisibleBrowserExecutor, OpensThroughTheManagerAndTheSessionReadsBackFromATurnResult) {
  desktop::Application application;
  ASSERT_TRUE(application.handle()
                  .manage(std::static_pointer_cast<visible_browser::VisibleBrowserPageHost>(
                      std::make_shared<ShowingPageHost>()))
                  .has_value());
  auto manager = std::make_shared<const visible_browser::VisibleBrowserManager>(
      [](const std::string&) -> foundation::Result<std::vector<network_destination::IpAddress>> {
        return std::vector<network_destination::IpAddress>{
            *network_destination::IpAddress::parse("93.184.215.14")};
      });
  const VisibleBrowserExecutor executor(application.handle().weak(), manager);
  const auto arguments = *visible_browser_arguments("https://museum.example/hours");

  effects::EffectDescriptorV0 mismatched = effect_for("https://museum.example/hours");
  mismatched.operation = "retrieve_public_web";
  EXPECT_EQ(executor.execute(mismatched, arguments).error().code,
            "visible_browser_effect_mismatch");

  auto result = executor.execute(effect_for("https://museum.example/hours", "turn-7"), arguments);
  ASSERT_TRUE(result.has_value()) << result.error().code;
  EXPECT_TRUE(VisibleBrowserVerifier()
                  .verify(effect_for("https://museum.example/hours"), arguments, *result)
                  ->verified);
  auto stored = foundation::read_json_value<turns::VisibleBrowserSession>(*result);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->origin_turn_id, "turn-7");
  EXPECT_EQ(*stored, *manager->current_session());

  // Without a running application (the capability dump) nothing can open.
  const VisibleBrowserExecutor headless(std::nullopt, manager);
  EXPECT_EQ(headless.execute(effect_for("https://museum.example/hours"), arguments).error().code,
            "visible_browser_open_failed");
}

}  // namespace
}  // namespace vask::execution::web::runtime
