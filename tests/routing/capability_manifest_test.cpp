#include "routing/capability_manifest.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/capability_availability.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::descriptor;
using testing::manifest_with;

// sha256sum of ["v1",{"files.list":<descriptor>,"files.read":<descriptor>},["files.list"]],
// each descriptor written by hand with its fourteen keys.
constexpr const char* kManifestDigest =
    "365373be10d2a000ca1c538c9fe6ef89c7743831066848c247090447e384ef49";

TEST(CapabilityManifestTest, DigestIsPinnedAndIndependentOfRegistrationOrder) {
  EXPECT_EQ(manifest_with({"files.read"}, {"files.list"}).digest().value(), kManifestDigest);

  CapabilityManifest reversed = CapabilityManifest::create("v1").value();
  ASSERT_TRUE(reversed.register_product_only(descriptor("files.list")));
  ASSERT_TRUE(reversed.register_capability(descriptor("files.read")));
  EXPECT_EQ(reversed.digest().value(), kManifestDigest);

  EXPECT_NE(manifest_with({"files.read", "files.list"}).digest().value(), kManifestDigest);
}

TEST(CapabilityManifestTest, ManifestVersionMustBeAShortLine) {
  EXPECT_TRUE(CapabilityManifest::create(std::string(160, 'v')));
  for (const std::string& version : {std::string(161, 'v'), std::string(), std::string("a\nb")}) {
    const auto created = CapabilityManifest::create(version);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "invalid manifest version");
  }
}

TEST(CapabilityManifestTest, DescriptorRulesReportTheFirstBrokenRule) {
  struct Case {
    std::function<void(CapabilityDescriptor&)> change;
    const char* message;  // empty: valid
  };
  const std::vector<Case> cases = {
      {[](CapabilityDescriptor& d) {
         d.schema_version = 2;
         d.capability_id = "BAD";
         d.router_description = "";
       },
       "capability schema version 2 is unsupported"},
      {[](CapabilityDescriptor& d) { d.router_description = std::string(160, 'r'); }, ""},
      {[](CapabilityDescriptor& d) { d.router_description = "a\tb"; },
       "invalid router description"},
      {[](CapabilityDescriptor& d) { d.router_description = "a\xC2\xA0" "b"; }, ""},
      {[](CapabilityDescriptor& d) { d.receipt_renderer_id = ""; }, "invalid receipt renderer"},
      {[](CapabilityDescriptor& d) { d.capability_id = "Files.read"; }, "invalid capability id"},
      {[](CapabilityDescriptor& d) { d.capability_id = "a:b_c"; }, ""},
      {[](CapabilityDescriptor& d) { d.capability_id = std::string(120, 'c'); }, ""},
      {[](CapabilityDescriptor& d) { d.capability_id = std::string(121, 'c'); },
       "invalid capability id"},
      {[](CapabilityDescriptor& d) { d.localization_keys = {"capabilities.common.failed"}; },
       "invalid completion localization key"},
      {[](CapabilityDescriptor& d) { d.localization_keys.push_back("capabilities.common.failed"); },
       ""},
      {[](CapabilityDescriptor& d) { d.localization_keys = {"nodot"}; }, "invalid localization key"},
      {[](CapabilityDescriptor& d) { d.localization_keys.push_back(d.localization_keys[0]); },
       "invalid localization keys"},
      {[](CapabilityDescriptor& d) { d.localization_keys.clear(); },
       "capability files.read is missing localization_keys"},
      {[](CapabilityDescriptor& d) { d.effect_metadata_inputs.clear(); },
       "capability files.read is missing effect_metadata_inputs"},
      {[](CapabilityDescriptor& d) { d.input_schema = foundation::Json::object(); }, ""},
      {[](CapabilityDescriptor& d) { d.input_schema = nullptr; },
       "capability files.read has an invalid input_schema"},
      {[](CapabilityDescriptor& d) { d.input_schema = foundation::Json::array(); },
       "capability files.read has an invalid input_schema"},
      {[](CapabilityDescriptor& d) { d.output_schema = "x"; },
       "capability files.read has an invalid output_schema"},
  };
  for (const Case& test : cases) {
    CapabilityDescriptor d = descriptor("files.read");
    test.change(d);
    const foundation::Status result = validate_descriptor(d);
    if (std::string(test.message).empty()) {
      EXPECT_TRUE(result) << result.error().message;
    } else {
      ASSERT_FALSE(result) << test.message;
      EXPECT_EQ(result.error().message, test.message);
    }
  }
}

TEST(CapabilityManifestTest, RegistrationSelectabilityAndRemoval) {
  CapabilityManifest manifest = manifest_with({"files.read"}, {"files.list"});
  EXPECT_TRUE(manifest.is_model_selectable("files.read"));
  EXPECT_FALSE(manifest.is_model_selectable("files.list"));
  EXPECT_FALSE(manifest.is_model_selectable("files.write"));

  const auto duplicate = manifest.register_capability(descriptor("files.list"));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "capability files.list is already registered");
  EXPECT_FALSE(manifest.is_model_selectable("files.list"));

  const std::string before = manifest.digest().value();
  EXPECT_FALSE(manifest.unregister("files.unknown"));
  EXPECT_EQ(manifest.digest().value(), before);
  EXPECT_TRUE(manifest.unregister("files.list"));
  EXPECT_TRUE(manifest.product_only_ids().empty());
  ASSERT_TRUE(manifest.register_capability(descriptor("files.list")));
  EXPECT_TRUE(manifest.is_model_selectable("files.list"));

  const auto empty = CapabilityManifest::create("v1").value().validate_parity();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "the active capability manifest is empty");
}

TEST(CapabilityManifestTest, AvailabilityRecordNamesTheFirstFailingDimension) {
  using S = CapabilityAvailabilityState;
  const CapabilityManifest manifest = manifest_with({"files.read"});
  struct Case {
    const char* id;
    S resolver, executor, permission, provider, network, policy;
    const char* code;  // empty: healthy
    std::optional<CapabilityRemediation> remedy;
  };
  const std::vector<Case> cases = {
      {"files.read", S::ready, S::unknown, S::ready, S::ready, S::unavailable, S::ready,
       "required_capability_executor_unavailable", CapabilityRemediation::restart_application},
      {"files.read", S::ready, S::ready, S::ready, S::ready, S::unavailable, S::unavailable,
       "required_capability_policy_denied", CapabilityRemediation::disable_air_gap},
      {"files.gone", S::ready, S::ready, S::ready, S::ready, S::ready, S::ready,
       "required_capability_unavailable", CapabilityRemediation::restart_application},
      {"files.read", S::not_required, S::ready, S::stale, S::ready, S::ready, S::ready,
       "required_capability_permission_unavailable", CapabilityRemediation::review_macos_permission},
      {"files.read", S::not_required, S::not_required, S::not_required, S::not_required,
       S::not_required, S::not_required, "", std::nullopt},
  };
  for (const Case& test : cases) {
    const CapabilityAvailabilityRecord record = manifest.availability_record(
        test.id, test.resolver, test.executor, test.permission, test.provider, test.network,
        test.policy);
    EXPECT_EQ(record.failure_code.value_or(""), test.code);
    EXPECT_EQ(record.safe_remediation, test.remedy);
    EXPECT_EQ(record.network, test.network);
  }
}

}  // namespace
}  // namespace vask::routing
