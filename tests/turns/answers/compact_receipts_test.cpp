#include "turns/answers/compact_receipts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"
#include "turns/answers/model_result_bound.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceiptStatus;
using foundation::Json;

NativeReceipt receipt_of(std::string capability, std::optional<Json> result) {
  NativeReceipt receipt;
  receipt.receipt_id = "receipt-1";
  receipt.capability_id = std::move(capability);
  receipt.native_executor_id = "executor.files";
  receipt.native_result = std::move(result);
  return receipt;
}

Json entries(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"name", "f" + std::to_string(i)}});
  return list;
}

TEST(CompactReceipts, EnvelopeKeepsIdentityAndOutcomeInOrder) {
  NativeReceipt receipt = receipt_of("files.list", std::nullopt);
  receipt.status = NativeReceiptStatus::failed;
  receipt.failure_code = "folder_missing";
  receipt.postcondition_evidence = Json{{"verified", "yes"}};
  EXPECT_EQ(foundation::write_compact_json(compact_file_list_receipt_for_model(receipt)),
            R"({"capabilityId":"files.list","executionLocus":"trusted_local_broker",)"
            R"("nativeExecutorId":"executor.files","resourceResolverId":null,"status":"failed",)"
            R"("failureCode":"folder_missing","nativeResult":null,)"
            R"("postconditionEvidence":{"verified":false}})");
}

TEST(CompactReceipts, FolderListingCountsWhatWasLeftOut) {
  struct Case {
    Json entry_count;
    int entries;
    std::uint64_t verified, omitted;
    bool truncated;
  };
  const Case cases[] = {
      {40, 40, 40, 28, true},
      {nullptr, 20, 20, 8, true},
      {-3, 5, 5, 0, false},
      {2, 5, 2, 0, false},  // fewer claimed than kept: nothing counted as omitted
  };
  for (const Case& c : cases) {
    Json result = {{"canonicalPath", "/home/u"}, {"entries", entries(c.entries)}};
    if (!c.entry_count.is_null()) result["entryCount"] = c.entry_count;
    const Json view = compact_file_list_receipt_for_model(receipt_of("files.list", result));
    const Json& native = view["nativeResult"];
    EXPECT_EQ(native["verifiedEntryCount"], c.verified) << c.entry_count;
    EXPECT_EQ(native["projectedEntryCount"], std::min(c.entries, 12));
    EXPECT_EQ(native["omittedEntryCount"], c.omitted);
    EXPECT_EQ(native["truncatedForModel"], c.truncated);
    EXPECT_EQ(native["entries"].size(), static_cast<std::size_t>(std::min(c.entries, 12)));
  }
}

TEST(CompactReceipts, ApplicationsAreCutByCharactersAndFlagsDefaultToFalse) {
  const std::string long_name(121, 'a');
  const std::string wide_name = std::string(119, 'b') + "\xC3\xA9\xC3\xA9";  // 121 characters
  const Json result = {{"applications",
                        {{{"displayName", long_name}, {"bundleId", 7}, {"running", "yes"}},
                         {{"displayName", wide_name}, {"hidden", true}}}}};
  const Json view =
      compact_macos_app_list_receipt_for_model(receipt_of("app.macos.list", result));
  const Json& apps = view["nativeResult"]["applications"];
  EXPECT_EQ(apps[0]["displayName"], std::string(120, 'a'));
  EXPECT_EQ(apps[0]["bundleId"], nullptr);
  EXPECT_EQ(apps[0]["running"], "yes");
  EXPECT_EQ(apps[0]["active"], false);
  EXPECT_EQ(apps[1]["displayName"], std::string(119, 'b') + "\xC3\xA9");
  EXPECT_EQ(apps[1]["hidden"], true);
  EXPECT_EQ(view["nativeResult"]["verifiedApplicationCount"], 2);
}

TEST(CompactReceipts, ListingKeepsNonBlankLinesWithoutTheirEndings) {
  const Json result = {{"toolId", "system.ls"}, {"stdout", "a\n\n  \nb\r\n"}, {"exitCode", 0}};
  const Json native = compact_registered_tool_receipt_for_model(
      receipt_of("system.registered_tool.run", result))["nativeResult"];
  EXPECT_EQ(native["lines"], Json::array({"a", "b"}));
  EXPECT_EQ(native["outputLineCount"], 2);
  EXPECT_EQ(native["exitCode"], 0);
  EXPECT_EQ(native["timedOut"], nullptr);
  EXPECT_EQ(native["truncatedForModel"], false);
}

TEST(CompactReceipts, CommandOutputIsCutToItsBound) {
  const std::string output(3'000'000, 'x');
  const Json result = {{"toolId", "backup.run"}, {"stdout", output}, {"stdoutBytes", 3000000},
                       {"stderr", 12}};
  const Json view =
      compact_registered_tool_receipt_for_model(receipt_of("system.registered_tool.run", result));
  EXPECT_EQ(view["nativeResult"]["stdout"], std::string(2000, 'x'));
  EXPECT_EQ(view["nativeResult"]["stdoutBytes"], 3000000);
  EXPECT_EQ(view["nativeResult"]["stderr"], nullptr);
  EXPECT_LE(foundation::write_compact_json(view).size(), kEvidenceByteBudget);
}

TEST(CompactReceipts, ViewSelection) {
  EXPECT_FALSE(receipt_view_for_model(receipt_of("web.public.research", Json::object())));
  EXPECT_FALSE(receipt_view_for_model(receipt_of("web.public.retrieve", Json::object())));
  const NativeReceipt small = receipt_of("notes.create", Json{{"noteId", "n1"}});
  EXPECT_EQ(receipt_view_for_model(small), execution::receipts::receipt_json(small));
}

TEST(CompactReceipts, OversizedFullReceiptKeepsOnlyTheHeadOfItsResult) {
  const std::string file(2 * 1024 * 1024, 'z');
  const NativeReceipt receipt = receipt_of("files.read", Json{{"content", file}});
  const Json view = *receipt_view_for_model(receipt);
  EXPECT_EQ(view["capabilityId"], "files.read");
  EXPECT_EQ(view["nativeResult"]["truncatedForModel"], true);
  EXPECT_EQ(view["nativeResult"]["resultBytes"], file.size() + 14);
  EXPECT_LE(foundation::write_compact_json(view).size(), 2 * kEvidenceByteBudget);
}

}  // namespace
}  // namespace vask::turns::answers
