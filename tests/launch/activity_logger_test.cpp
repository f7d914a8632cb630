#include "launch/activity_logger.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "support/temp_dir.hpp"

namespace vask::launch {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr std::int64_t kNow = 1'700'000'000'123;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

class ActivityLoggerTest : public ::testing::Test {
 protected:
  std::shared_ptr<ActivityLogger> make_logger(ActivityLogLevel threshold = ActivityLogLevel::info,
                                              std::uint64_t rotation_bytes = kActivityLogRotationBytes) {
    ActivityLogSettings settings;
    settings.data_root = folder_.path() / "data";
    settings.threshold = threshold;
    settings.rotation_bytes = rotation_bytes;
    settings.home_folder = "/srv/people/me";
    settings.clock = clock_;
    return ActivityLogger::create(std::move(settings));
  }

  fs::path log_file() const { return folder_.path() / "data" / "diagnostics" / "activity-v1.jsonl"; }
  fs::path previous_file() const {
    return folder_.path() / "data" / "diagnostics" / "activity-v1.previous.jsonl";
  }

  test_support::TempDir folder_;
  std::shared_ptr<foundation::ManualClock> clock_ = std::make_shared<foundation::ManualClock>(kNow);
};

TEST_F(ActivityLoggerTest, FiltersBeforeCheckingAndRefusesBadInput) {
  const auto logger = make_logger(ActivityLogLevel::info);
  const std::string long_name(161, 'a');
  struct Case {
    const char* name;
    bool with_logger;
    ActivityLogLevel level;
    std::string component;
    std::string event;
    Json fields;
    std::optional<RecordOutcome> outcome;  // nullopt: an error with `code`
    const char* code;
  };
  const Case cases[] = {
      {"no logger", false, ActivityLogLevel::error, "data.store", "x", Json::object(),
       RecordOutcome::filtered, ""},
      {"below threshold", true, ActivityLogLevel::debug, "data.store", "x", Json::object(),
       RecordOutcome::filtered, ""},
      {"bad name below threshold", true, ActivityLogLevel::trace, "", "bad name", Json::object(),
       RecordOutcome::filtered, ""},
      {"event level off", true, ActivityLogLevel::off, "data.store", "x", Json::object(),
       RecordOutcome::filtered, ""},
      {"empty component", true, ActivityLogLevel::info, "", "x", Json::object(), std::nullopt,
       "activity_name_invalid"},
      {"component too long", true, ActivityLogLevel::info, long_name, "x", Json::object(),
       std::nullopt, "activity_name_invalid"},
      {"event with a space", true, ActivityLogLevel::warn, "data.store", "mutation committed",
       Json::object(), std::nullopt, "activity_name_invalid"},
      {"event with a slash", true, ActivityLogLevel::warn, "data.store", "window/open",
       Json::object(), std::nullopt, "activity_name_invalid"},
      {"non-ASCII component", true, ActivityLogLevel::warn, "daté", "x", Json::object(),
       std::nullopt, "activity_name_invalid"},
      {"fields not an object", true, ActivityLogLevel::info, "data.store", "x", Json::array(),
       std::nullopt, "activity_fields_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ActivityLogger::record(c.with_logger ? logger : nullptr, c.level,
                                               c.component, c.event, c.fields);
    if (c.outcome) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(*result, *c.outcome);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, c.code);
    }
  }
  EXPECT_FALSE(fs::exists(log_file()));

  const std::string longest_name(160, 'z');
  const auto accepted = ActivityLogger::record(logger, ActivityLogLevel::info, longest_name,
                                               "Aa0._-", Json::object());
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  EXPECT_EQ(*accepted, RecordOutcome::written);
  EXPECT_EQ(read_lines(log_file()).size(), 1u);
}

TEST_F(ActivityLoggerTest, WritesOneRedactedLineInAPrivateFile) {
  const auto logger = make_logger(ActivityLogLevel::debug);
  const Json fields = {
      {"operation", "create_project"},
      {"source", {{"paths", {"/Users/a/Documents/plan.txt", "/srv/people/me/notes", "/home/x"}}}},
      {"count", 3},
      {"replayed", false},
      {"digest", nullptr},
  };

  ASSERT_TRUE(ActivityLogger::record(logger, ActivityLogLevel::warn, "data.store",
                                     "mutation.committed", fields));

  EXPECT_EQ(read_text(log_file()),
            R"({"schemaVersion":1,"sequence":1,"atUnixMs":1700000000123,"level":"warn",)"
            R"("component":"data.store","event":"mutation.committed","fields":{)"
            R"("operation":"create_project","source":{"paths":["~/Documents/plan.txt","~/notes","~"]},)"
            R"("count":3,"replayed":false,"digest":null}})"
            "\n");
  EXPECT_EQ(mode_of(log_file()), 0600u);
  EXPECT_EQ(mode_of(log_file().parent_path()), 0700u);
}

TEST_F(ActivityLoggerTest, BoundsStringsMembersAndValues) {
  const auto logger = make_logger();
  Json many = Json::object();
  for (int i = 0; i < 40; ++i) {
    many["f" + std::to_string(i)] = i;
  }
  Json lists = Json::object();
  for (int i = 0; i < 10; ++i) {
    lists["l" + std::to_string(i)] = Json(std::vector<int>(40, i));
  }
  std::string accents;
  for (int i = 0; i < 300; ++i) {
    accents += "é";
  }
  const Json strings = {{"long", std::string(600, 'x')},
                        {"accents", accents},
                        {std::string(600, 'k'), "key"}};
  ASSERT_TRUE(ActivityLogger::record(logger, ActivityLogLevel::info, "t", "many", many));
  ASSERT_TRUE(ActivityLogger::record(logger, ActivityLogLevel::info, "t", "lists", lists));
  ASSERT_TRUE(ActivityLogger::record(logger, ActivityLogLevel::info, "t", "strings", strings));

  const auto lines = read_lines(log_file());
  ASSERT_EQ(lines.size(), 3u);
  std::vector<Json> written;
  for (const std::string& line : lines) {
    auto value = foundation::read_json(line);
    ASSERT_TRUE(value.has_value()) << value.error().message;
    written.push_back((*value)["fields"]);
  }

  // At most 32 members in an object, the first ones kept.
  ASSERT_EQ(written[0].size(), kActivityFieldMaxMembers);
  EXPECT_EQ(written[0].begin().key(), "f0");
  EXPECT_EQ(written[0].back(), 31);

  // 128 values in all: three lists of 1 + 32 values, then one member and 28 elements.
  ASSERT_EQ(written[1].size(), 4u);
  EXPECT_EQ(written[1]["l0"].size(), kActivityFieldMaxMembers);
  EXPECT_EQ(written[1]["l3"].size(), 28u);

  // Strings and keys cut to 512 bytes, never inside a character.
  EXPECT_EQ(written[2]["long"], std::string(512, 'x'));
  EXPECT_EQ(written[2]["accents"].get<std::string>().size(), 512u);
  EXPECT_EQ(written[2][std::string(512, 'k')], "key");
}

TEST_F(ActivityLoggerTest, RotatesWhenTheNextLineWouldPassTheLimit) {
  // Every line has the same length: single-digit sequences, a fixed clock and fixed fields.
  const Json fields = {{"n", 1}};
  const auto probe = make_logger();
  ASSERT_TRUE(ActivityLogger::record(probe, ActivityLogLevel::info, "t", "e", fields));
  const std::uint64_t line_bytes = fs::file_size(log_file());
  fs::remove(log_file());

  const auto logger = make_logger(ActivityLogLevel::info, 2 * line_bytes);
  auto write = [&] { ASSERT_TRUE(ActivityLogger::record(logger, ActivityLogLevel::info, "t", "e", fields)); };
  write();
  write();
  EXPECT_EQ(fs::file_size(log_file()), 2 * line_bytes);
  EXPECT_FALSE(fs::exists(previous_file()));

  write();
  EXPECT_EQ(read_lines(previous_file()).size(), 2u);
  ASSERT_EQ(read_lines(log_file()).size(), 1u);
  EXPECT_NE(read_lines(log_file())[0].find(R"("sequence":3,)"), std::string::npos);

  write();
  write();
  const auto previous = read_lines(previous_file());
  ASSERT_EQ(previous.size(), 2u);
  EXPECT_NE(previous[0].find(R"("sequence":3,)"), std::string::npos);
  EXPECT_NE(previous[1].find(R"("sequence":4,)"), std::string::npos);
  EXPECT_EQ(mode_of(log_file()), 0600u);
}

TEST_F(ActivityLoggerTest, SequenceRisesByOneAcrossThreads) {
  const auto logger = make_logger();
  constexpr int kThreads = 8;
  constexpr int kEventsPerThread = 50;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([logger, t] {
        for (int i = 0; i < kEventsPerThread; ++i) {
          const auto result = ActivityLogger::record(logger, ActivityLogLevel::info, "threads",
                                                     "event", {{"thread", t}, {"i", i}});
          EXPECT_TRUE(result.has_value());
        }
      });
    }
  }

  const auto lines = read_lines(log_file());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEventsPerThread));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto value = foundation::read_json(lines[i]);
    ASSERT_TRUE(value.has_value()) << "line " << i;
    EXPECT_EQ((*value)["sequence"], i + 1);
  }
}

TEST_F(ActivityLoggerTest, RecordsRouterDispatch) {
  const auto logger = make_logger();
  const std::string digest(64, 'a');

  ASSERT_TRUE(ActivityLogger::record_router_dispatch(logger, digest, "qwen-router-v1",
                                                     RouterDispatchTarget::configured_cloud, 42));
  ASSERT_TRUE(ActivityLogger::record_router_dispatch(logger, digest, "qwen-router-v1",
                                                     RouterDispatchTarget::active_on_device, 7));

  const auto lines = read_lines(log_file());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"schemaVersion":1,"sequence":1,"atUnixMs":1700000000123,"level":"info",)"
                      R"("component":"turns.router","event":"turn.router_dispatched","fields":{)"
                      R"("turnDigest":")" + digest +
                          R"(","router":"qwen-router-v1","target":"ConfiguredCloud","latencyMs":42}})");
  EXPECT_NE(lines[1].find(R"("target":"ActiveOnDevice","latencyMs":7})"), std::string::npos);
  EXPECT_EQ(ActivityLogger::record_router_dispatch(nullptr, digest, "r",
                                                   RouterDispatchTarget::active_on_device, 1),
            RecordOutcome::filtered);
}

TEST_F(ActivityLoggerTest, ReportsAnUnavailableLogAndRecoversLater) {
  std::ofstream(folder_.path() / "data") << "not a folder";
  const auto logger = make_logger();

  const auto refused = ActivityLogger::record(logger, ActivityLogLevel::error, "t", "e", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "activity_log_unavailable");

  fs::remove(folder_.path() / "data");
  const auto written = ActivityLogger::record(logger, ActivityLogLevel::error, "t", "e", Json::object());
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // A failed write takes no sequence number.
  EXPECT_NE(read_text(log_file()).find(R"("sequence":1,)"), std::string::npos);
}

}  // namespace
}  // namespace vask::launch
