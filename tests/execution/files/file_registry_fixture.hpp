// A registry with the file capabilities over a temporary home, and a way to run one resolved
// call through it. Shared by the tests and the crash helper.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "execution/direct/direct_execution.hpp"
#include "execution/files/file_capabilities.hpp"
#include "execution/files/file_resolver.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::execution::files::testing {

inline direct::DirectExecution file_registry(const std::filesystem::path& journal_root,
                                             FileCapabilitySettings settings) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(journal_root))
          .value();
  auto registry =
      direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
          .value();
  if (!register_file_capabilities(registry, std::move(settings))) {
    throw std::logic_error("the file capabilities did not register");
  }
  return registry;
}

inline direct::DirectResult<direct::ExecutionResult> run_file_call(
    const direct::DirectExecution& registry, const resolver::ResolvedFileCall& call) {
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  return registry.execute(routing::testing::valid_snapshot(), context, call.effect,
                          call.arguments);
}

}  // namespace vask::execution::files::testing
