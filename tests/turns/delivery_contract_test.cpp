#include "turns/delivery_contract.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::turns {
namespace {

using Class = DeliverableFieldClassV1;
using Reason = DeliverableReductionReasonV1;
using Tier = DeliveryTierV1;

constexpr const char* kDisagree = "delivery tier and reduction receipt disagree";
constexpr const char* kEntryInvalid = "deliverable reduction entry is invalid";
constexpr const char* kReceiptInvalid = "deliverable reduction receipt is invalid";
constexpr const char* kBreachInvalid = "integrity floor breach attribution is invalid";

DeliverableReductionV1 reduction(std::string path, Class field_class, Reason reason,
                                 std::optional<std::string> code = std::nullopt) {
  return {std::move(path), field_class, reason, std::move(code)};
}

// The message of create(), or "" when it built a receipt.
std::string outcome(std::string_view capability, Tier tier,
                    std::vector<DeliverableReductionV1> reductions,
                    std::optional<IntegrityFloorBreachV1> breach = std::nullopt,
                    std::optional<std::string> terminal = std::nullopt) {
  auto receipt = DeliverableReductionReceiptV1::create(capability, tier, std::move(reductions),
                                                       std::move(breach), std::move(terminal));
  return receipt ? "" : receipt.error();
}

TEST(DeliveryContractTest, TierMustAgreeWithReductionsAndTerminalCode) {
  const auto one = [] { return std::vector{reduction("$.a", Class::structural, Reason::absent)}; };
  struct Case {
    const char* name;
    Tier tier;
    std::vector<DeliverableReductionV1> reductions;
    std::optional<std::string> terminal;
    std::string expected;
  };
  const Case cases[] = {
      {"complete, nothing reduced", Tier::complete, {}, std::nullopt, ""},
      {"complete with a reduction", Tier::complete, one(), std::nullopt, kDisagree},
      {"reduced without reductions", Tier::reduced, {}, std::nullopt, kDisagree},
      {"reduced", Tier::reduced, one(), std::nullopt, ""},
      {"reduced with a terminal code", Tier::reduced, one(), "stopped", kDisagree},
      {"salvaged without code", Tier::salvaged, {}, std::nullopt, kDisagree},
      {"salvaged", Tier::salvaged, one(), "turn_failed_2", ""},
      {"explained stop", Tier::explained_stop, {}, "turn_failed", ""},
      {"explained stop, upper-case code", Tier::explained_stop, {}, "Turn_failed", kDisagree},
      {"explained stop, hyphen in code", Tier::explained_stop, {}, "turn-failed", kDisagree},
      {"static fallback", Tier::static_fallback, one(), std::nullopt, ""},
      {"static fallback with code", Tier::static_fallback, {}, "turn_failed", kDisagree},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome("turn.explanation", c.tier, c.reductions, std::nullopt, c.terminal),
              c.expected)
        << c.name;
  }
}

TEST(DeliveryContractTest, OnlyAdmissibleClassAndReasonPairsMayBeReduced) {
  struct Case {
    Class field_class;
    Reason reason;
    bool valid;
  };
  const Case cases[] = {
      {Class::integrity_critical, Reason::absent, false},
      {Class::substantive_minimum, Reason::defaulted, false},
      {Class::structural, Reason::absent, true},
      {Class::structural, Reason::uncited, true},
      {Class::structural, Reason::defaulted, false},
      {Class::presentational, Reason::defaulted, true},
      {Class::presentational, Reason::absent, false},
      {Class::time_sensitive_prose, Reason::absent, true},
      {Class::time_sensitive_prose, Reason::uncited, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome("cap.x", Tier::reduced, {reduction("$.f", c.field_class, c.reason)}),
              c.valid ? "" : kEntryInvalid)
        << static_cast<int>(c.field_class) << "/" << static_cast<int>(c.reason);
  }
}

TEST(DeliveryContractTest, RefusesMalformedEntriesCapabilitiesAndBreaches) {
  EXPECT_EQ(outcome("cap.x", Tier::reduced,
                    {reduction("$.a", Class::structural, Reason::absent),
                     reduction("$.a", Class::presentational, Reason::defaulted)}),
            kEntryInvalid);
  EXPECT_EQ(outcome("cap.x", Tier::reduced,
                    {reduction("$.a", Class::structural, Reason::absent, "Bad")}),
            kEntryInvalid);
  EXPECT_EQ(outcome("cap.x", Tier::reduced, {reduction("a", Class::structural, Reason::absent)}),
            kEntryInvalid);
  EXPECT_EQ(outcome("Cap.x", Tier::complete, {}), kReceiptInvalid);
  EXPECT_EQ(outcome("cap x", Tier::complete, {}), kReceiptInvalid);
  EXPECT_EQ(outcome("deliverables.export_executive_docx", Tier::complete, {}), "");
  EXPECT_EQ(outcome("cap.x", Tier::static_fallback, {},
                    IntegrityFloorBreachV1{"$.total", Class::structural}),
            kBreachInvalid);
  EXPECT_EQ(outcome("cap.x", Tier::reduced, {reduction("$.a", Class::structural, Reason::absent)},
                    IntegrityFloorBreachV1{"$.total", Class::integrity_critical}),
            kBreachInvalid);
  EXPECT_EQ(outcome("cap.x", Tier::static_fallback, {},
                    IntegrityFloorBreachV1{"$.total", Class::integrity_critical}),
            "");
}

TEST(DeliveryContractTest, BoundsTheNumberOfReductions) {
  std::vector<DeliverableReductionV1> many;
  for (int i = 0; i < 65; ++i) {
    many.push_back(reduction("$.f" + std::to_string(i), Class::structural, Reason::absent));
  }
  std::vector<DeliverableReductionV1> sixty_four(many.begin(), many.begin() + 64);
  EXPECT_EQ(outcome("cap.x", Tier::reduced, sixty_four), "");
  EXPECT_EQ(outcome("cap.x", Tier::reduced, many), kReceiptInvalid);

  // Unbounded is reported before any other rule, even an invalid capability id.
  std::vector<DeliverableReductionV1> unbounded(65536,
                                                reduction("$", Class::structural, Reason::absent));
  EXPECT_EQ(outcome("BAD", Tier::reduced, std::move(unbounded)),
            "deliverable reduction receipt is unbounded");
}

TEST(DeliveryContractTest, CreateSortsReductionsCanonically) {
  auto receipt = DeliverableReductionReceiptV1::create(
      "cap.x", Tier::reduced,
      {reduction("$.rows[1]", Class::structural, Reason::uncited),
       reduction("$.b", Class::presentational, Reason::defaulted, "style"),
       reduction("$.a", Class::time_sensitive_prose, Reason::absent),
       reduction("$.rows", Class::structural, Reason::absent)},
      std::nullopt, std::nullopt);
  ASSERT_TRUE(receipt) << receipt.error();
  std::vector<std::string> paths;
  for (const auto& item : receipt->reductions) paths.push_back(item.schema_path);
  EXPECT_EQ(paths, (std::vector<std::string>{"$.a", "$.b", "$.rows", "$.rows[1]"}));
  EXPECT_EQ(receipt->reduction_count, 4);
}

TEST(DeliveryContractTest, SchemaPaths) {
  for (const char* path : {"$", "$.rows[12].amount", "$.a-b:c_D9"}) {
    EXPECT_TRUE(valid_schema_path(path)) << path;
  }
  for (std::string path : {std::string(""), std::string("rows"), std::string("$.a b"),
                           std::string("$/a"), std::string("$.\xc3\xa9"), "$" + std::string(512, 'a')}) {
    EXPECT_FALSE(valid_schema_path(path)) << path;
  }
  EXPECT_TRUE(valid_schema_path("$" + std::string(511, 'a')));
}

TEST(DeliveryContractTest, JsonFormOmitsAbsentMembers) {
  auto plain = DeliverableReductionReceiptV1::create("turn.explanation", Tier::static_fallback, {},
                                                     std::nullopt, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*plain)),
            R"({"schemaVersion":1,"capabilityId":"turn.explanation","deliveryTier":)"
            R"("static_fallback","reductions":[],"reductionCount":0})");

  auto full = DeliverableReductionReceiptV1::create(
      "cap.x", Tier::salvaged, {reduction("$.a", Class::structural, Reason::uncited, "no_source")},
      IntegrityFloorBreachV1{"$.total", Class::integrity_critical}, "turn_failed");
  ASSERT_TRUE(full);
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*full)),
            R"({"schemaVersion":1,"capabilityId":"cap.x","deliveryTier":"salvaged","reductions":)"
            R"([{"schemaPath":"$.a","fieldClass":"structural","reason":"uncited",)"
            R"("reasonCode":"no_source"}],"reductionCount":1,"integrityFloorBreach":)"
            R"({"schemaPath":"$.total","fieldClass":"integrity_critical"},)"
            R"("terminalCode":"turn_failed"})");
}

TEST(DeliveryContractTest, ReaderIsStrictButDoesNotValidate) {
  auto read = [](const char* text) {
    return foundation::read_json_value<DeliverableReductionReceiptV1>(*foundation::read_json(text));
  };
  auto extra = read(R"({"schemaVersion":1,"capabilityId":"c","deliveryTier":"complete",)"
                    R"("reductions":[],"reductionCount":0,"note":1})");
  ASSERT_FALSE(extra);
  EXPECT_TRUE(extra.error().message.starts_with("unknown field `note`")) << extra.error().message;

  auto no_count = read(R"({"schemaVersion":1,"capabilityId":"c","deliveryTier":"complete",)"
                       R"("reductions":[]})");
  ASSERT_FALSE(no_count);
  EXPECT_EQ(no_count.error().message, "missing field `reductionCount`");

  auto miscounted = read(R"({"schemaVersion":1,"capabilityId":"c","deliveryTier":"complete",)"
                         R"("reductions":[],"reductionCount":2,"terminalCode":null})");
  ASSERT_TRUE(miscounted) << miscounted.error().message;
  EXPECT_EQ(miscounted->validate(), ContractCheck(std::unexpected(kReceiptInvalid)));
}

}  // namespace
}  // namespace vask::turns
