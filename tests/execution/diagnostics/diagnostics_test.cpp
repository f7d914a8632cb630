#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "execution/diagnostics/diagnostics_capability.hpp"
#include "execution/diagnostics/diagnostics_report.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "model_download/model_manifest.hpp"
#include "platform/keychain.hpp"
#include "routing/routing_fixtures.hpp"
#include "startup/setup_state.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::diagnostics {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

routing::TurnSnapshot diagnose_snapshot() {
  routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
  snapshot.source_labels.push_back({"explicit-tag:diagnose:v1", "native_explicit_tag_binding",
                                    "local_user", foundation::sha256_hex("diagnose")});
  return snapshot;
}

direct::DirectExecution diagnostics_registry(const fs::path& data_root) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(data_root)).value();
  auto registry =
      direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
          .value();
  EXPECT_TRUE(register_diagnostics(registry, std::nullopt, data_root).has_value());
  return registry;
}

direct::DirectResult<direct::ExecutionResult> run(const direct::DirectExecution& registry,
                                                  const routing::TurnSnapshot& snapshot,
                                                  const std::string& key) {
  ResolvedDiagnosticsCall call = resolve("turn-1", "action-0", key);
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  return registry.execute(snapshot, context, call.effect, call.arguments);
}

TEST(DiagnosticsReport, ReportsStatesAndCountsOfWhatTheDataRootHolds) {
  test_support::TempDir root;
  const fs::path home = root.path() / "home";
  const fs::path data_root = home / ".local/share/app";
  fs::create_directories(data_root);
  std::ofstream(data_root / platform::kKeychainBackendFileName) << "file\n";
  std::ofstream(data_root / startup::kStartupStateFileName)
      << R"({"acceptedLicenseVersion":")" << startup::kCurrentLicenseVersion
      << R"(","setup":{"completed":true}})";
  const model_supply::ModelArtifact model =
      model_supply::pinned_manifest()->artifacts.front();
  fs::create_directories(model_supply::model_root(data_root));
  std::ofstream(model.path_in(model_supply::model_root(data_root))) << "abc";

  direct::DirectExecution registry = diagnostics_registry(data_root);
  ASSERT_TRUE(run(registry, diagnose_snapshot(), "k-1").has_value());

  const Json report = diagnostics_report({data_root, home, {true, false, "data_key_unavailable"}});
  EXPECT_EQ(report["dataRoot"], "~/.local/share/app");
  EXPECT_EQ(report["database"], Json::parse(R"({"present":true,"opened":false,)"
                                            R"("schemaVersion":null,)"
                                            R"("errorCode":"data_key_unavailable"})"));
  EXPECT_EQ(report["keychain"]["backend"], "file");
  EXPECT_EQ(report["models"][0]["artifactId"], model.id);
  EXPECT_EQ(report["models"][0]["state"],
            model.byte_length && *model.byte_length != 3 ? "size_mismatch" : "ready");
  EXPECT_EQ(report["models"][1]["state"], "missing");
  EXPECT_EQ(report["setup"]["state"], "readable");
  EXPECT_EQ(report["setup"]["licenseAccepted"], true);
  EXPECT_EQ(report["setup"]["completed"], true);
  EXPECT_EQ(report["setup"]["assistantModelReady"], false);
  EXPECT_EQ(report["effectJournal"]["state"], "readable");
  EXPECT_EQ(report["effectJournal"]["counts"]["verified"], 1);
  EXPECT_EQ(report["effectJournal"]["counts"]["reserved"], 0);
}

TEST(DiagnosticsReport, NamesWhatCannotBeReadAndOpensNothing) {
  test_support::TempDir root;
  const fs::path data_root = root.path() / "data";
  fs::create_directories(idempotency::effect_journal_path(data_root).parent_path());
  std::ofstream(idempotency::effect_journal_path(data_root)) << "not json";
  std::ofstream(data_root / startup::kStartupStateFileName) << "{";

  const Json report = diagnostics_report({data_root, {}, {}});
  EXPECT_EQ(report["effectJournal"]["state"], "unreadable");
  EXPECT_EQ(report["setup"]["state"], "unreadable");
  EXPECT_EQ(report["keychain"]["backend"], "not_chosen");
  EXPECT_EQ(report["database"]["present"], false);
  EXPECT_FALSE(fs::exists(data_root / platform::kKeychainBackendFileName));
}

TEST(DiagnosticsCapability, RunsOnlyOnADiagnoseTurnAndReplaysItsReceipt) {
  test_support::TempDir root;
  direct::DirectExecution registry = diagnostics_registry(root.path());

  auto refused = run(registry, routing::testing::valid_snapshot(), "k-untagged");
  ASSERT_FALSE(refused.has_value());

  auto first = run(registry, diagnose_snapshot(), "k-tagged");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ((*first->native_result)["reportVersion"], 1);

  auto again = run(registry, diagnose_snapshot(), "k-tagged");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_TRUE(again->replayed);
}

TEST(DiagnosticsCapability, ResolvesAnArgumentFreeLocalReadAndKnowsTheDiagnoseTag) {
  ResolvedDiagnosticsCall call = resolve("turn-1", "action-0", "k-1");
  EXPECT_EQ(call.arguments.value, Json::object());
  EXPECT_EQ(call.effect.capability_id, "system.diagnostics");
  EXPECT_EQ(call.effect.reversibility, effects::Reversibility::no_mutation);
  EXPECT_EQ(call.effect.resolved_argument_digest, call.arguments.digest().value());
  EXPECT_TRUE(call.effect.validate().has_value());

  EXPECT_TRUE(is_bound(diagnose_snapshot()));
  struct LabelCase {
    std::string name;
    routing::SourceLabel label;
  };
  const std::vector<LabelCase> not_bound = {
      {"another tag", {"explicit-tag:shell:v1", "native_explicit_tag_binding", "local_user", "d"}},
      {"model source", {"explicit-tag:diagnose:v1", "model_output", "local_user", "d"}},
      {"another principal",
       {"explicit-tag:diagnose:v1", "native_explicit_tag_binding", "remote", "d"}},
      {"no digest",
       {"explicit-tag:diagnose:v1", "native_explicit_tag_binding", "local_user", std::nullopt}},
  };
  for (const LabelCase& c : not_bound) {
    routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
    snapshot.source_labels = {c.label};
    EXPECT_FALSE(is_bound(snapshot)) << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::diagnostics
