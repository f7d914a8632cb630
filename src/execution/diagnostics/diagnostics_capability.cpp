#include "execution/diagnostics/diagnostics_capability.hpp"

#include <array>
#include <memory>
#include <utility>

#include "execution/diagnostics/diagnostics_report.hpp"
#include "execution/direct/native_descriptor.hpp"
#include "execution/effects/local_effect.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/path_redaction.hpp"

namespace vask::execution::diagnostics {
namespace {

using foundation::Json;

constexpr std::string_view kExecutorId = "system.diagnostics.native.v1";
constexpr std::string_view kVerifierId = "system.diagnostics.postcondition.v1";
constexpr auto kReportSections =
    std::to_array<std::string_view>({"productVersion", "bundleIdentifier", "platform", "dataRoot",
                                     "database", "keychain", "models", "setup", "airGapMode",
                                     "effectJournal", "network"});

Json read_schema(std::string_view text) { return foundation::read_json(text).value(); }

routing::CapabilityDescriptor descriptor() {
  return direct::native_capability_descriptor(
      kDiagnosticsCapabilityId, kExecutorId,
      "Report the state of this installation: versions, database, models, setup and journal.",
      read_schema(R"({"type":"object","properties":{},"additionalProperties":false})"),
      read_schema(
          R"({"type":"object","properties":{"reportVersion":{"type":"integer"}},)"
          R"("required":["reportVersion","database","models","setup","effectJournal","network"]})"));
}

class DiagnosticsExecutor final : public direct::NativeExecutor {
 public:
  DiagnosticsExecutor(std::optional<data::store::DataStore> store, std::filesystem::path data_root)
      : store_(std::move(store)), data_root_(std::move(data_root)) {}

  std::string executor_id() const override { return std::string(kExecutorId); }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0&,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (!arguments.value.is_object() || !arguments.value.empty()) {
      return std::unexpected(direct::NativeExecutionFailure{
          "diagnostics_arguments_invalid", "the diagnostics run takes no arguments", false});
    }
    DiagnosticsSources sources;
    sources.data_root = data_root_;
    sources.home = foundation::process_home_folder();
    sources.database.present =
        store_.has_value() || data::store::DataStore::database_exists(data_root_);
    sources.database.opened = store_.has_value();
    if (!store_) sources.database.error_code = "data_store_not_open";
    return diagnostics_report(sources);
  }

 private:
  std::optional<data::store::DataStore> store_;
  std::filesystem::path data_root_;
};

// A report of this version with every section passes; the report itself reads files whose state
// changes, so the verdict rests on the result alone and holds again when a receipt is replayed.
class DiagnosticsVerifier final : public postconditions::PostconditionVerifier {
 public:
  std::string_view verifier_id() const override { return kVerifierId; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments&,
      const Json& native_result) const override {
    bool complete = native_result.is_object();
    for (std::string_view section : kReportSections) {
      complete = complete && native_result.contains(std::string(section));
    }
    const Json version = native_result.is_object()
                             ? native_result.value("reportVersion", Json())
                             : Json();
    Json observed = Json::object();
    observed["reportVersion"] = version;
    observed["sectionsComplete"] = complete;
    const bool verified =
        complete && version.is_number_unsigned() && version == kDiagnosticsReportVersion;
    return postconditions::PostconditionEvidence{std::string(kVerifierId), verified,
                                                 std::move(observed)};
  }
};

}  // namespace

ResolvedDiagnosticsCall resolve(std::string origin_turn_id, std::string proposed_action_id,
                                std::string idempotency_key) {
  arguments::ResolvedExecutionArguments resolved;
  resolved.capability_id = std::string(kDiagnosticsCapabilityId);
  resolved.operation = std::string(kInspectDiagnosticsOperation);
  resolved.value = Json::object();
  // Fixed, valid id and operation over an empty object: the digest cannot fail.
  std::string digest = resolved.digest().value();
  effects::EffectDescriptorV0 effect = effects::local_no_mutation_effect(
      std::string(kDiagnosticsCapabilityId), std::string(kInspectDiagnosticsOperation),
      "local_diagnostics", std::move(digest), std::move(origin_turn_id),
      std::move(proposed_action_id), std::move(idempotency_key));
  return {std::move(resolved), std::move(effect)};
}

bool is_bound(const routing::TurnSnapshot& snapshot) {
  return direct::has_diagnose_binding(snapshot);
}

direct::DirectStatus register_diagnostics(direct::DirectExecution& registry,
                                          std::optional<data::store::DataStore> store,
                                          std::filesystem::path data_root) {
  return registry.register_capability(
      descriptor(),
      std::make_shared<DiagnosticsExecutor>(std::move(store), std::move(data_root)),
      std::make_shared<DiagnosticsVerifier>());
}

}  // namespace vask::execution::diagnostics
