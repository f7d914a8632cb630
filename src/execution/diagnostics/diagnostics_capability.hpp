// The capability "system.diagnostics": the diagnostic report of this installation through a
// verified receipt, on turns that carry the user's explicit diagnose tag only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "routing/contracts.hpp"

namespace vask::execution::diagnostics {

inline constexpr std::string_view kDiagnosticsCapabilityId = "system.diagnostics";
inline constexpr std::string_view kInspectDiagnosticsOperation = "inspect_diagnostics";

struct ResolvedDiagnosticsCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

// The call of a diagnostics run: no arguments (the value is {}), and a local effect that changes
// nothing, bound to the three given values. The values are not checked here (the registry
// validates every call). Cannot fail.
ResolvedDiagnosticsCall resolve(std::string origin_turn_id, std::string proposed_action_id,
                                std::string idempotency_key);

// Whether the turn carries the user's explicit diagnose tag (direct::has_diagnose_binding).
bool is_bound(const routing::TurnSnapshot& snapshot);

// Registers "system.diagnostics" with executor "system.diagnostics.native.v1" and verifier
// "system.diagnostics.postcondition.v1". The executor returns diagnostics_report for `data_root`
// and this process's home; with `store` the database is reported open, without it as not opened
// by this process. The verifier passes a result that is a report of this version with every
// section. Errors: the registry's refusal.
direct::DirectStatus register_diagnostics(direct::DirectExecution& registry,
                                          std::optional<data::store::DataStore> store,
                                          std::filesystem::path data_root);

}  // namespace vask::execution::diagnostics
