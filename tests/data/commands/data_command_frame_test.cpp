#include "data/commands/data_command_frame.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"

namespace vask::data::commands {
namespace {

using foundation::Json;
using store::DataStore;

std::string text_of(const Json& json) { return foundation::write_compact_json(json); }

class DataCommandFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_ = std::make_shared<DataStore>(std::move(*opened));
    ASSERT_TRUE(app_.commands().add(store_command(
        "explode", [](const DataStore&) -> std::expected<bool, NativeDataError> {
          throw std::runtime_error("secret detail");
        })));
    ASSERT_TRUE(app_.commands().add(store_command(
        "echo_flag",
        [](const DataStore&, std::optional<bool> flag) -> std::expected<bool, NativeDataError> {
          if (!flag) return std::unexpected(NativeDataError::make("flag_absent", "no flag"));
          return *flag;
        },
        optional_flag_argument("flag"))));
    ASSERT_TRUE(app_.permissions().define("frame", {"explode", "echo_flag"}));
    ASSERT_TRUE(app_.permissions().grant("main", "frame"));
  }

  desktop::Answer call(const std::string& command, Json args = Json::object()) {
    return app_.invoke("main", command, std::move(args));
  }

  store::store_test::StoreRoot root_;
  std::shared_ptr<DataStore> store_;
  desktop::Application app_;
};

TEST_F(DataCommandFrameTest, AThrowingJobAnswersWorkerFailedAndLaterCallsAreServed) {
  ASSERT_TRUE(app_.handle().manage<DataStore>(store_));

  auto exploded = call("explode");
  ASSERT_FALSE(exploded.has_value());
  EXPECT_EQ(text_of(exploded.error()),
            R"({"code":"data_worker_failed","diagnostic":"a background job failed"})");

  auto served = call("echo_flag", Json{{"flag", true}});
  ASSERT_TRUE(served.has_value()) << text_of(served.error());
  EXPECT_EQ(*served, Json(true));
}

TEST_F(DataCommandFrameTest, RefusalsBeforeTheJobArePlainTextsAndErrorsAreObjects) {
  auto unregistered = call("echo_flag", Json{{"flag", true}});
  ASSERT_FALSE(unregistered.has_value());
  EXPECT_EQ(unregistered.error(),
            Json("state not managed for field `store` on command `echo_flag`"));

  ASSERT_TRUE(app_.handle().manage<DataStore>(store_));
  struct Case {
    Json args;
    Json expected_error;
  };
  const std::vector<Case> cases = {
      {Json{{"flag", "yes"}},
       Json("invalid args `flag` for command `echo_flag`: invalid type: string \"yes\", "
            "expected a boolean")},
      {Json::object(), Json{{"code", "flag_absent"}, {"diagnostic", "no flag"}}},
      {Json{{"flag", nullptr}}, Json{{"code", "flag_absent"}, {"diagnostic", "no flag"}}},
  };
  for (const Case& c : cases) {
    auto answered = call("echo_flag", c.args);
    ASSERT_FALSE(answered.has_value()) << text_of(c.args);
    EXPECT_EQ(answered.error(), c.expected_error) << text_of(c.args);
  }
}

}  // namespace
}  // namespace vask::data::commands
