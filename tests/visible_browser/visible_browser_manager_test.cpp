#include "visible_browser/visible_browser_manager.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/application.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "network/airgap.hpp"
#include "network_destination/ip_address.hpp"
#include "visible_browser/visible_browser_page_host.hpp"

namespace vask::visible_browser {
namespace {

TEST(VisibleBrowserManagerTest, NextGenerationCountsUpAndWrapsToOneNeverZero) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t from;
    std::uint64_t next;
  } cases[] = {{0, 1}, {41, 42}, {kLargest - 1, kLargest}, {kLargest, 1}};
  for (const auto& c : cases) EXPECT_EQ(next_generation(c.from), c.next) << c.from;
}

TEST(VisibleBrowserManagerTest, ClosingForAirGapWithNoBrowserIssuesANewGenerationSharedByCopies) {
  desktop::Application application;
  const VisibleBrowserManager manager;
  const VisibleBrowserManager copy = manager;
  EXPECT_TRUE(manager.generation_is_current(0));

  ASSERT_TRUE(manager.close_for_air_gap(application.handle()).has_value());
  ASSERT_TRUE(copy.close_for_air_gap(application.handle()).has_value());

  EXPECT_FALSE(copy.generation_is_current(1));
  EXPECT_TRUE(manager.generation_is_current(2));
  EXPECT_TRUE(copy.generation_is_current(2));
}

// Records the pages it is asked to show; `during_show` runs inside show_page.
class RecordingPageHost final : public VisibleBrowserPageHost {
 public:
  std::expected<void, VisibleBrowserFailure> show_page(const std::string& url) override {
    shown.push_back(url);
    if (during_show) {
      auto hook = std::move(during_show);
      during_show = nullptr;
      hook();
    }
    return {};
  }
  void close_page() override { ++closed; }

  std::vector<std::string> shown;
  int closed = 0;
  std::function<void()> during_show;
};

// Answers lookups from a table of host to address.
network_destination::HostResolver scripted_resolver(std::map<std::string, std::string> table) {
  return [table](const std::string& host)
             -> foundation::Result<std::vector<network_destination::IpAddress>> {
    const auto found = table.find(host);
    if (found == table.end()) return foundation::fail("lookup_failed", "no such host");
    return std::vector<network_destination::IpAddress>{
        *network_destination::IpAddress::parse(found->second)};
  };
}

struct OpenFixture : ::testing::Test {
  OpenFixture()
      : manager(scripted_resolver({{"museum.example", "93.184.215.14"},
                                   {"loop.example", "127.0.0.1"},
                                   {"private.example", "10.0.0.8"},
                                   {"metadata.example", "169.254.169.254"}})) {
    EXPECT_TRUE(application.handle()
                    .manage(std::static_pointer_cast<VisibleBrowserPageHost>(host))
                    .has_value());
  }

  desktop::Application application;
  std::shared_ptr<RecordingPageHost> host = std::make_shared<RecordingPageHost>();
  const VisibleBrowserManager manager;
};

TEST_F(OpenFixture, RefusalsOpenNoPage) {
  struct Case {
    std::string url;
    std::string turn;
    std::string_view code;
  };
  for (const Case& c : {Case{"http://museum.example/", "turn-1", "destination_invalid"},
                        Case{"https://loop.example/", "turn-1", "destination_blocked"},
                        Case{"https://private.example/", "turn-1", "destination_blocked"},
                        Case{"https://metadata.example/", "turn-1", "destination_blocked"},
                        Case{"https://museum.example/", "  ", kVisibleBrowserTurnInvalid},
                        Case{"https://museum.example/", "turn\x01", kVisibleBrowserTurnInvalid}}) {
    auto opened = manager.open(application.handle(), c.url, c.turn);
    ASSERT_FALSE(opened.has_value()) << c.url;
    EXPECT_EQ(opened.error().code, c.code) << c.url;
    EXPECT_FALSE(opened.error().outcome_unknown);
  }
  network::airgap::activate();
  auto refused = manager.open(application.handle(), "https://museum.example/", "turn-1");
  network::airgap::deactivate();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "air_gap_mode_active");
  EXPECT_TRUE(host->shown.empty());
}

TEST_F(OpenFixture, OpensBoundToItsTurnAndClosesForAirGap) {
  auto opened = manager.open(application.handle(), "https://museum.example/hours#today", "turn-1");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(opened->canonical_url, "https://museum.example/hours");
  EXPECT_EQ(opened->canonical_origin, "https://museum.example");
  EXPECT_EQ(opened->destination_binding.size(), 64u);
  EXPECT_EQ(opened->navigation_generation, 1u);
  EXPECT_EQ(opened->origin_turn_id, "turn-1");
  EXPECT_EQ(host->shown, std::vector<std::string>{"https://museum.example/hours"});
  EXPECT_EQ(manager.current_session(), opened.value());

  ASSERT_TRUE(manager.close_for_air_gap(application.handle()).has_value());
  EXPECT_EQ(host->closed, 1);
  EXPECT_FALSE(manager.current_session().has_value());
  EXPECT_FALSE(manager.generation_is_current(opened->navigation_generation));
}

TEST_F(OpenFixture, EarlierOfTwoOverlappingOpensFailsWithOutcomeUnknown) {
  std::expected<VisibleBrowserSession, VisibleBrowserFailure> later =
      std::unexpected(VisibleBrowserFailure{});
  host->during_show = [&] {
    later = manager.open(application.handle(), "https://museum.example/later", "turn-2");
  };
  auto earlier = manager.open(application.handle(), "https://museum.example/earlier", "turn-1");
  ASSERT_FALSE(earlier.has_value());
  EXPECT_EQ(earlier.error().code, kVisibleBrowserGenerationChanged);
  EXPECT_TRUE(earlier.error().outcome_unknown);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->navigation_generation, 2u);
}

TEST(VisibleBrowserOpenTest, WithoutAPageHostTheWindowIsUnavailable) {
  desktop::Application application;
  const VisibleBrowserManager manager(scripted_resolver({{"museum.example", "93.184.215.14"}}));
  auto opened = manager.open(application.handle(), "https://museum.example/", "turn-1");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code, kVisibleBrowserOpenFailed);
  EXPECT_EQ(opened.error().message, "the main application window is unavailable");
}

TEST(VisibleBrowserSessionTest, ReaderTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"canonicalUrl":"https://a/","canonicalOrigin":"https://a","destinationBinding":"b","navigationGeneration":1})",
       "missing field `originTurnId`"},
      {R"(["https://a/","https://a","b",1])",
       "invalid length 4, expected struct VisibleBrowserSession with 5 elements"},
      {R"({"canonicalUrl":"https://a/","canonicalOrigin":"https://a","destinationBinding":"b","navigationGeneration":"1","originTurnId":"t"})",
       "invalid type: string \"1\", expected u64"},
  };
  for (const auto& [text, message] : cases) {
    auto read = foundation::read_json_value<VisibleBrowserSession>(*foundation::read_json(text));
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().message, message);
  }
  const VisibleBrowserSession expected{"https://a/", "https://a", "b", 1, "t"};
  for (const char* text :
       {R"(["https://a/","https://a","b",1,"t"])",
        R"({"canonicalUrl":"https://a/","canonicalOrigin":"https://a","destinationBinding":"b","navigationGeneration":1,"originTurnId":"t","extra":0})"}) {
    EXPECT_EQ(foundation::read_json_value<VisibleBrowserSession>(*foundation::read_json(text)),
              expected);
  }
}

}  // namespace
}  // namespace vask::visible_browser
