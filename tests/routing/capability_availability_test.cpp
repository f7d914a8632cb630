#include "routing/capability_availability.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::routing {
namespace {

constexpr const char* kSnapshotText =
    R"({"schemaVersion":1,"observedAtUnixMs":1000,"validForMs":30000,"manifestDigest":")"
    R"(bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","records":{"files.read":)"
    R"({"capabilityId":"files.read","manifestRegistration":"ready","resourceResolver":"ready",)"
    R"("nativeExecutor":"ready","permission":"ready","provider":"ready","network":"ready",)"
    R"("policy":"ready","failureCode":null,"safeRemediation":null}}})";
constexpr const char* kSnapshotDigest =
    "f7dc97bcbffff6c78ffa35d83c045434fbfd6eea24beb3b31a0f490bd5c63197";

CapabilityAvailabilityRecord ready_record(const std::string& id) {
  CapabilityAvailabilityRecord record;
  record.capability_id = id;
  return record;
}

CapabilityAvailabilitySnapshot valid_snapshot() {
  return {1, 1000, 30000, std::string(64, 'b'), {{"files.read", ready_record("files.read")}}};
}

TEST(CapabilityAvailabilityTest, WritesReadsAndDigestsItsFixedForm) {
  EXPECT_EQ(foundation::write_compact_json(capability_availability_json(valid_snapshot())),
            kSnapshotText);
  EXPECT_EQ(valid_snapshot().digest().value(), kSnapshotDigest);
  foundation::Json json = foundation::read_json(kSnapshotText).value();
  EXPECT_EQ(read_capability_availability(json).value(), valid_snapshot());
  json["records"]["files.read"].erase("failureCode");
  EXPECT_EQ(read_capability_availability(json).value(), valid_snapshot());
}

TEST(CapabilityAvailabilityTest, ReadingRefusesUnknownKeysAndStates) {
  const std::vector<std::function<void(foundation::Json&)>> breakers = {
      [](foundation::Json& j) { j["extra"] = 1; },
      [](foundation::Json& j) { j["records"]["files.read"]["extra"] = 1; },
      [](foundation::Json& j) { j["records"]["files.read"]["network"] = "down"; },
      [](foundation::Json& j) { j.erase("validForMs"); },
  };
  for (const auto& breaker : breakers) {
    foundation::Json json = foundation::read_json(kSnapshotText).value();
    breaker(json);
    EXPECT_FALSE(read_capability_availability(json));
  }
}

TEST(CapabilityAvailabilityTest, ShapeRules) {
  using S = CapabilityAvailabilityState;
  struct Case {
    const char* name;
    std::function<void(CapabilityAvailabilitySnapshot&)> change;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"window 30000", [](auto&) {}, true},
      {"window 30001", [](auto& s) { s.valid_for_ms = 30001; }, false},
      {"window 0", [](auto& s) { s.valid_for_ms = 0; }, false},
      {"observed 0", [](auto& s) { s.observed_at_unix_ms = 0; }, false},
      {"schema 0", [](auto& s) { s.schema_version = 0; }, false},
      {"upper-case digest", [](auto& s) { s.manifest_digest[3] = 'B'; }, false},
      {"63-character digest", [](auto& s) { s.manifest_digest.pop_back(); }, false},
      {"record under another key",
       [](auto& s) { s.records["files.read"].capability_id = "files.list"; }, false},
      {"all not required, nothing named",
       [](auto& s) {
         auto& r = s.records["files.read"];
         r.manifest_registration = r.resource_resolver = r.native_executor = r.permission =
             r.provider = r.network = r.policy = S::not_required;
       },
       true},
      {"healthy with a remedy",
       [](auto& s) { s.records["files.read"].safe_remediation = CapabilityRemediation::check_network; },
       false},
      {"failing with a code but no remedy",
       [](auto& s) {
         auto& r = s.records["files.read"];
         r.network = S::unavailable;
         r.failure_code = "required_capability_network_unavailable";
       },
       false},
      {"no records", [](auto& s) { s.records.clear(); }, true},
  };
  for (const Case& test : cases) {
    CapabilityAvailabilitySnapshot snapshot = valid_snapshot();
    test.change(snapshot);
    const foundation::Status result = snapshot.validate_shape();
    EXPECT_EQ(result.has_value(), test.valid) << test.name;
    if (!result) {
      EXPECT_EQ(result.error().message, "the required capability availability snapshot is invalid");
    }
  }
}

TEST(CapabilityAvailabilityTest, CoverageAndFreshness) {
  CapabilityAvailabilitySnapshot two = valid_snapshot();
  two.records["files.list"] = ready_record("files.list");
  const std::string mismatch =
      "the required capability availability snapshot does not match the turn plan";
  EXPECT_TRUE(two.validate_for({"files.list", "files.read"}, 1000));
  EXPECT_EQ(two.validate_for({"files.read", "files.list"}, 1000).error().message, mismatch);
  EXPECT_EQ(two.validate_for({"files.read"}, 1000).error().message, mismatch);

  CapabilityAvailabilitySnapshot none = valid_snapshot();
  none.records.clear();
  EXPECT_TRUE(none.validate_for({}, 1000));

  EXPECT_TRUE(valid_snapshot().validate_for({"files.read"}, 31000));
  EXPECT_EQ(valid_snapshot().validate_for({"files.read"}, 31001).error().message,
            "the required capability availability snapshot is stale");
  CapabilityAvailabilitySnapshot overflowing = valid_snapshot();
  overflowing.observed_at_unix_ms = std::numeric_limits<std::uint64_t>::max() - 10;
  EXPECT_EQ(overflowing.validate_for({"files.read"}, overflowing.observed_at_unix_ms)
                .error()
                .message,
            "the required capability availability snapshot is invalid");
}

}  // namespace
}  // namespace vask::routing
